// Records on the lists of a render job.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// One multi reflection/refraction binding; node name "direction/colour".
struct KxTraceChannelBinding {
    KxNode node;
    char* ColourChannel;
    char* DirectionChannel;
};

// A channel with its own antialiasing settings; node name: the channel.
struct KxChannelAASetting {
    KxNode node;
    uint8_t Trigger;
    uint8_t Operation;
};
