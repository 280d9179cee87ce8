// Linear fog by eye depth.
#pragma once

uniform vec3 fogColour;
uniform vec2 fogRange;

vec3 fogged(vec3 colour, float depth)
{
    float fog = clamp((depth - fogRange.x) / (fogRange.y - fogRange.x), 0.0, 1.0);
    return mix(colour, fogColour, fog);
}
