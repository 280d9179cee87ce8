// The surface: its normal from the normal map, in eye space.
#pragma once
#include "varyings.glsl"

uniform sampler2D albedoMap;
uniform sampler2D normalMap;

vec3 surfaceNormal()
{
    vec3 n = normalize(fs.eyeNormal);
    vec3 t = normalize(fs.eyeTangent - dot(fs.eyeTangent, n) * n);
    vec3 b = cross(n, t);
    vec3 mapped = texture(normalMap, fs.uv).xyz * 2.0 - 1.0;
    return normalize(mat3(t, b, n) * mapped);
}
