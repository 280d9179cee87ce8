/*
 * Builds GLSL sources as plain strings, with no GL call and no shared state, so the same index
 * gives the same text on every run. Each builder turns its index into a few constants and
 * switches, then appends its stages one after another, splicing optional lines into shader
 * functions that are still open. A line such as "--vertex" starts a stage, and each stage carries
 * its own #version because GLSL wants that ahead of other statements. texts() calls the builders
 * with 0 to 9 and returns the results by value.
 */
#pragma once
// Fifty composite shader files of the kinds an application ships: lit
// surfaces (some with normal maps and fog), skinned meshes, particles
// expanded by a geometry stage, tessellated terrain, and post-processing
// passes; the sizes and constants differ from file to file, and one file in
// ten carries a warning (a variable read before it is written), so the
// driver's logs have messages to parse and map.

#include <string>
#include <vector>

namespace checkset {

inline std::string lit(int i)
{
    // The three remainders run on different cycles, so the switches combine differently: index 0
    // gives one light with a normal map and no fog, index 5 two lights with fog and no normal map.
    const int lights = 1 + i % 4;
    const bool normalMap = i % 2 == 0;
    const bool fog = i % 3 != 0;
    std::string s = "// Lit surface " + std::to_string(i) + ": " + std::to_string(lights) + " point lights" +
                    (normalMap ? ", normal map" : "") + (fog ? ", fog" : "") + ".\n";
    // Lighting is done in eye space, where the camera sits at the origin and looks down -z; hence
    // fogDepth is -eye.z, positive in front of it. The VertexData block must match the fragment
    // stage's member for member or the program does not link; the instance names vs and fs may
    // differ.
    s += "--vertex\n#version 330 core\n"
         "in vec3 position;\nin vec3 normal;\nin vec3 tangent;\nin vec2 uv;\n\n"
         "uniform mat4 proj;\nuniform mat4 modelView;\nuniform mat3 normalMatrix;\n\n"
         "out VertexData {\n    vec3 eyePosition;\n    vec3 eyeNormal;\n    vec3 eyeTangent;\n    vec2 uv;\n"
         "    float fogDepth;\n} vs;\n\n"
         "void main()\n{\n    vec4 eye = modelView * vec4(position, 1.0);\n    vs.eyePosition = eye.xyz;\n"
         "    vs.eyeNormal = normalize(normalMatrix * normal);\n"
         "    vs.eyeTangent = normalize(normalMatrix * tangent);\n    vs.uv = uv;\n    vs.fogDepth = -eye.z;\n"
         "    gl_Position = proj * eye;\n}\n\n";
    // The light count is pasted in as a constant because GLSL 3.30 needs a constant expression for
    // the size of the lights array.
    s += "--fragment\n#version 330 core\n"
         "in VertexData {\n    vec3 eyePosition;\n    vec3 eyeNormal;\n    vec3 eyeTangent;\n    vec2 uv;\n"
         "    float fogDepth;\n} fs;\n\n"
         "struct PointLight {\n    vec3 position;\n    vec3 colour;\n    float range;\n};\n\n"
         "const int lightCount = " +
         std::to_string(lights) +
         ";\n"
         "uniform PointLight lights[lightCount];\nuniform sampler2D albedoMap;\n";
    if (normalMap)
        s += "uniform sampler2D normalMap;\n";
    s += "uniform vec3 ambient;\nuniform float shininess;\n";
    if (fog)
        s += "uniform vec3 fogColour;\nuniform vec2 fogRange;\n";
    // surfaceNormal() is left open here: either branch below supplies its return, and the append
    // after them closes it.
    s += "\nout vec4 fragColour;\n\nvec3 surfaceNormal()\n{\n    vec3 n = normalize(fs.eyeNormal);\n";
    // Interpolation can tilt the tangent towards n, so its part along n is removed before the
    // cross product gives the third axis. The texel goes from 0..1 to -1..1: (0.5, 0.5, 1.0)
    // becomes (0, 0, 1), which the matrix turns into n itself.
    if (normalMap)
        s += "    vec3 t = normalize(fs.eyeTangent - dot(fs.eyeTangent, n) * n);\n    vec3 b = cross(n, t);\n"
             "    vec3 mapped = texture(normalMap, fs.uv).xyz * 2.0 - 1.0;\n"
             "    return normalize(mat3(t, b, n) * mapped);\n";
    else
        s += "    return n;\n";
    // Attenuation falls linearly to zero at light.range: range 10 at distance 5 gives 0.5.
    // Specular is zero wherever diffuse is, so a surface turned away from the light gets no
    // highlight.
    s += "}\n\nvec3 shade(PointLight light, vec3 n, vec3 albedo)\n{\n"
         "    vec3 toLight = light.position - fs.eyePosition;\n    float distance = length(toLight);\n"
         "    vec3 l = toLight / distance;\n    vec3 v = normalize(-fs.eyePosition);\n    vec3 h = normalize(l + v);\n"
         "    float attenuation = clamp(1.0 - distance / light.range, 0.0, 1.0);\n"
         "    float diffuse = max(dot(n, l), 0.0);\n"
         "    float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), shininess) : 0.0;\n"
         "    return attenuation * light.colour * (albedo * diffuse + vec3(specular));\n}\n\n"
         "void main()\n{\n    vec3 albedo = texture(albedoMap, fs.uv).rgb;\n    vec3 n = surfaceNormal();\n"
         "    vec3 colour = ambient * albedo;\n"
         "    for (int i = 0; i < lightCount; ++i)\n        colour += shade(lights[i], n, albedo);\n";
    // Of the indices 0 to 9 only 0 gets this unset variable; the other builders test for
    // remainders 1 to 4, so one text of each kind carries one.
    if (i % 10 == 0)
        s += "    float exposure;\n    colour *= exposure;\n";
    // Fog comes after the light loop so that it covers the lit colour too. With fogRange (10, 50)
    // a depth of 30 gives 0.5, an even mix.
    if (fog)
        s += "    float fog = clamp((fs.fogDepth - fogRange.x) / (fogRange.y - fogRange.x), 0.0, 1.0);\n"
             "    colour = mix(colour, fogColour, fog);\n";
    s += "    fragColour = vec4(colour, 1.0);\n}\n";
    return s;
}

inline std::string skinned(int i)
{
    // The count repeats every four indices, so texts 0 and 4 differ only in their opening comment.
    const int bones = 32 + 16 * (i % 4);
    std::string s = "// Skinned mesh " + std::to_string(i) + ", " + std::to_string(bones) + " bones.\n";
    // skin() does not divide by the total weight, so boneWeights must add up to 1, and each index
    // must stay below boneCount.
    s += "--vertex\n#version 330 core\nconst int boneCount = " + std::to_string(bones) +
         ";\n"
         "in vec3 position;\nin vec3 normal;\nin vec2 uv;\nin ivec4 boneIndices;\nin vec4 boneWeights;\n\n"
         "uniform mat4 bones[boneCount];\nuniform mat4 viewProj;\n\nout vec3 worldNormal;\nout vec2 texCoord;\n\n"
         "mat4 skin()\n{\n    return bones[boneIndices.x] * boneWeights.x + bones[boneIndices.y] * boneWeights.y\n"
         "         + bones[boneIndices.z] * boneWeights.z + bones[boneIndices.w] * boneWeights.w;\n}\n\n"
         "void main()\n{\n    mat4 m = skin();\n    worldNormal = normalize(mat3(m) * normal);\n    texCoord = uv;\n"
         "    gl_Position = viewProj * m * vec4(position, 1.0);\n}\n\n";
    s += "--fragment\n#version 330 core\nin vec3 worldNormal;\nin vec2 texCoord;\n"
         "uniform sampler2D diffuseMap;\nuniform vec3 sunDirection;\nuniform vec3 sunColour;\nuniform vec3 sky;\n"
         "out vec4 colour;\n\nvoid main()\n{\n    vec3 n = normalize(worldNormal);\n"
         "    float sun = max(dot(n, -sunDirection), 0.0);\n    float hemi = 0.5 + 0.5 * n.y;\n"
         "    vec4 base = texture(diffuseMap, texCoord);\n";
    if (i % 10 == 1)
        s += "    vec3 tint;\n    base.rgb *= tint;\n";
    s += "    if (base.a < 0.5)\n        discard;\n"
         "    colour = vec4(base.rgb * (sun * sunColour + hemi * sky), 1.0);\n}\n";
    return s;
}

inline std::string particles(int i)
{
    // std::to_string prints six decimals: index 3 gives "0.080000", which GLSL reads as a float
    // literal.
    const std::string size = std::to_string(0.05 + 0.01 * (i % 5));
    std::string s = "// Particles " + std::to_string(i) + ": points expanded into camera-facing quads.\n";
    // This stage stops in eye space and leaves the projection to the geometry stage, so that
    // offsets in x and y there face the camera.
    s += "--vertex\n#version 330 core\nin vec4 positionAndAge;\nin vec4 velocity;\nuniform mat4 modelView;\n"
         "out float age;\nout vec3 speed;\n\nvoid main()\n{\n    age = positionAndAge.w;\n    speed = velocity.xyz;\n"
         "    gl_Position = modelView * vec4(positionAndAge.xyz, 1.0);\n}\n\n";
    // k from 0 to 3 gives the corners (-1,-1), (1,-1), (-1,1), (1,1), the zigzag order a triangle
    // strip needs. size is half the quad's side and grows with speed: a speed of 1 doubles it.
    s += "--geometry\n#version 330 core\nlayout(points) in;\nlayout(triangle_strip, max_vertices = 4) out;\n"
         "in float age[];\nin vec3 speed[];\nuniform mat4 proj;\nuniform float lifetime;\n"
         "out vec2 corner;\nout float fade;\n\n"
         "void main()\n{\n    float size = " +
         size +
         " * (1.0 + length(speed[0]));\n"
         "    fade = 1.0 - clamp(age[0] / lifetime, 0.0, 1.0);\n"
         "    for (int k = 0; k < 4; ++k) {\n        corner = vec2(k & 1, k >> 1) * 2.0 - 1.0;\n"
         "        gl_Position = proj * (gl_in[0].gl_Position + vec4(corner * size, 0.0, 0.0));\n"
         "        EmitVertex();\n    }\n    EndPrimitive();\n}\n\n";
    // The falloff reaches zero at distance 1 from the centre, while the quad's corners lie at
    // about 1.41, so the sprite is cut to a disc.
    s += "--fragment\n#version 330 core\nin vec2 corner;\nin float fade;\nuniform sampler2D sprite;\n"
         "uniform vec4 tint;\nout vec4 colour;\n\nvoid main()\n{\n"
         "    float falloff = 1.0 - smoothstep(0.8, 1.0, length(corner));\n";
    if (i % 10 == 2)
        s += "    float flicker;\n    falloff *= flicker;\n";
    s += "    colour = texture(sprite, corner * 0.5 + 0.5) * tint * vec4(1.0, 1.0, 1.0, fade * falloff);\n}\n";
    return s;
}

inline std::string terrain(int i)
{
    // The ".0" makes the limit a float literal, 16.0 to 40.0, like the other arguments of clamp().
    const std::string maxLevel = std::to_string(16 + 8 * (i % 4)) + ".0";
    std::string s = "// Terrain patch " + std::to_string(i) + ", tessellated by distance.\n";
    s += "--vertex\n#version 400 core\nin vec2 gridPosition;\nout vec2 tcPosition;\n\n"
         "void main()\n{\n    tcPosition = gridPosition;\n}\n\n";
    // An outer level depends on nothing but its edge's two end points and is the same with them
    // swapped, so patches sharing an edge split it equally and no crack opens. The levels belong
    // to the whole patch, so one invocation writes them.
    s += "--tesscontrol\n#version 400 core\nlayout(vertices = 4) out;\nin vec2 tcPosition[];\n"
         "out vec2 tePosition[];\nuniform vec3 eye;\nuniform float detail;\n\n"
         "float level(vec2 a, vec2 b)\n{\n    float d = distance(eye.xz, 0.5 * (a + b));\n"
         "    return clamp(detail / d, 1.0, " +
         maxLevel +
         ");\n}\n\n"
         "void main()\n{\n    tePosition[gl_InvocationID] = tcPosition[gl_InvocationID];\n"
         "    if (gl_InvocationID == 0) {\n        gl_TessLevelOuter[0] = level(tcPosition[3], tcPosition[0]);\n"
         "        gl_TessLevelOuter[1] = level(tcPosition[0], tcPosition[1]);\n"
         "        gl_TessLevelOuter[2] = level(tcPosition[1], tcPosition[2]);\n"
         "        gl_TessLevelOuter[3] = level(tcPosition[2], tcPosition[3]);\n"
         "        gl_TessLevelInner[0] = max(gl_TessLevelOuter[1], gl_TessLevelOuter[3]);\n"
         "        gl_TessLevelInner[1] = max(gl_TessLevelOuter[0], gl_TessLevelOuter[2]);\n    }\n}\n\n";
    // a runs from corner 0 to 1 and b from 3 to 2, so the corners must be given in order round the
    // patch. The 2.0 is the distance between the two height samples, taking one texel as one world
    // unit.
    s += "--tesseval\n#version 400 core\nlayout(quads, fractional_even_spacing, ccw) in;\nin vec2 tePosition[];\n"
         "uniform sampler2D heightMap;\nuniform mat4 viewProj;\nuniform float heightScale;\nout vec3 normal;\n"
         "out float height;\n\nvoid main()\n{\n"
         "    vec2 a = mix(tePosition[0], tePosition[1], gl_TessCoord.x);\n"
         "    vec2 b = mix(tePosition[3], tePosition[2], gl_TessCoord.x);\n"
         "    vec2 p = mix(a, b, gl_TessCoord.y);\n    vec2 uv = p / 1024.0;\n"
         "    height = texture(heightMap, uv).r * heightScale;\n"
         "    float dx = textureOffset(heightMap, uv, ivec2(1, 0)).r - textureOffset(heightMap, uv, ivec2(-1, 0)).r;\n"
         "    float dz = textureOffset(heightMap, uv, ivec2(0, 1)).r - textureOffset(heightMap, uv, ivec2(0, -1)).r;\n"
         "    normal = normalize(vec3(-dx * heightScale, 2.0, -dz * heightScale));\n"
         "    gl_Position = viewProj * vec4(p.x, height, p.y, 1.0);\n}\n\n";
    s += "--fragment\n#version 400 core\nin vec3 normal;\nin float height;\nuniform sampler2D grass;\n"
         "uniform sampler2D rock;\nuniform vec3 sun;\nout vec4 colour;\n\nvoid main()\n{\n"
         "    float slope = 1.0 - normal.y;\n    vec2 uv = gl_FragCoord.xy / 64.0;\n"
         "    vec3 ground = mix(texture(grass, uv).rgb, texture(rock, uv).rgb, smoothstep(0.2, 0.5, slope));\n";
    if (i % 10 == 3)
        s += "    float snow;\n    ground = mix(ground, vec3(1.0), snow);\n";
    s += "    colour = vec4(ground * (0.3 + 0.7 * max(dot(normal, sun), 0.0)), 1.0);\n}\n";
    return s;
}

inline std::string post(int i)
{
    // The count is odd so that the blur has a centre tap: with 5 taps, k - taps / 2 runs from -2
    // to 2.
    const int taps = 5 + 2 * (i % 4);
    std::string s = "// Post-processing pass " + std::to_string(i) + ": a " + std::to_string(taps) +
                    "-tap separable blur with bloom threshold and tone mapping.\n--notes\n// "
                    "Drawn as one full-screen triangle without vertex buffers.\n";
    // Vertex ids 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole
    // screen.
    s += "--vertex\n#version 330 core\nout vec2 uv;\n\nvoid main()\n{\n"
         "    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n    uv = p;\n"
         "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n\n";
    s += "--fragment\n#version 330 core\nconst int taps = " + std::to_string(taps) +
         ";\nin vec2 uv;\n"
         "uniform sampler2D scene;\nuniform vec2 direction;\nuniform float threshold;\nuniform float exposure;\n"
         "uniform float weights[taps];\nout vec4 colour;\n\n"
         "vec3 bright(vec3 c)\n{\n    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));\n"
         "    return c * smoothstep(threshold, threshold + 0.5, luma);\n}\n\n"
         "void main()\n{\n    vec2 texel = direction / vec2(textureSize(scene, 0));\n"
         "    vec3 sum = vec3(0.0);\n    for (int k = 0; k < taps; ++k) {\n"
         "        vec2 offset = texel * float(k - taps / 2);\n"
         "        sum += weights[k] * bright(texture(scene, uv + offset).rgb);\n    }\n"
         "    vec3 base = texture(scene, uv).rgb;\n";
    if (i % 10 == 4)
        s += "    float grain;\n    base += vec3(grain);\n";
    // 1 - exp(-x) keeps bright sums from passing 1; the gamma step comes last because the blending
    // above works on linear values.
    s += "    vec3 mapped = vec3(1.0) - exp(-(base + sum) * exposure);\n"
         "    colour = vec4(pow(mapped, vec3(1.0 / 2.2)), 1.0);\n}\n";
    return s;
}

// The fifty texts, ten of each kind.
inline std::vector<std::string> texts()
{
    std::vector<std::string> out;
    // The kinds are interleaved, so text 5 * i + kind comes from index i: text 18 is terrain(3).
    for (int i = 0; i < 10; ++i) {
        out.push_back(lit(i));
        out.push_back(skinned(i));
        out.push_back(particles(i));
        out.push_back(terrain(i));
        out.push_back(post(i));
    }
    return out;
}

} // namespace checkset
