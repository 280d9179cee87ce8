#pragma once
vec3 light(vec3 normal)
{
    return vec3(max(normal.z, 0.0));
}
