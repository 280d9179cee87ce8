#pragma once
// The scene the demo shows once start-up has passed its checks. main() and
// the window handlers call these three at fixed points:
//   setUpTriangleScene()       after "GLSL Version: " is printed, before the event loop;
//   drawTriangleScene()        inside display(), between the clear and the swap;
//   updateTriangleProjection() inside reshape(), after the viewport is set.

// Returns false (after printing why) when the scene cannot be built; main then
// ends with status 2.
bool setUpTriangleScene();
void drawTriangleScene();
void updateTriangleProjection(int width, int height);
