// The test program carries the dialer's tones as its own resources, as the dialer does.
#include "dialer/ui/tone_waves.h"
#include "platform/window/resource_builder.h"

RV_RESOURCES(set) { DeclareToneWaves(set); }
