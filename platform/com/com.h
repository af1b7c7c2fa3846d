// The COM runtime: interfaces, BSTR and VARIANT, dispatch, connection points, type libraries,
// the COM library (CoCreateInstance ...), the helpers of in-process servers and the embedding
// interfaces of controls.
#pragma once

#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/interfaces.h"
#include "platform/com/object.h"
#include "platform/com/ole.h"
#include "platform/com/runtime.h"
#include "platform/com/server.h"
#include "platform/com/typelib.h"
#include "platform/com/variant.h"
