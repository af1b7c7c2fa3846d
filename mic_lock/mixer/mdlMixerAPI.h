// The declarations of the mixer API this layer calls (ANSI forms, Windows structures).
#pragma once

#include "platform/mixer/mixer.h"
