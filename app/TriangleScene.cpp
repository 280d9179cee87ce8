#include "app/TriangleScene.h"

// The triangle arrives with the shader-program, buffer and maths subsystems;
// until then the window shows the cleared background.

bool setUpTriangleScene()
{
    return true;
}

void drawTriangleScene() {}

void updateTriangleProjection(int /*width*/, int /*height*/) {}
