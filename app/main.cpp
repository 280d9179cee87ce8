// OpenGL 3.3 core-profile demo of GL_ARB_debug_output.
//
// Opens a 500 x 500 window with a forward-compatible debug context, installs
// a debug-message callback that prints every message the driver reports,
// provokes three GL errors and inserts one application message so that the
// callback has something to say, prints the GLSL version and draws until
// Esc, q or Q is pressed.
//
// Exit status: 0 after a quit key or a window close; 1 without GL 3.3; 2
// without GL_ARB_debug_output or when the scene cannot be built.

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "app/TriangleScene.h"
#include <verglas/debug/DebugOutput.h>
#include <verglas/gl/GlQueries.h>

using namespace verglas;

namespace {

void keyboard(unsigned char key, int /*x*/, int /*y*/)
{
    switch (key) {
    case 27:  // Esc
    case 113: // q
    case 81:  // Q
        // Ends the process from inside the handler while the context still
        // exists, so the scene's GL objects are deleted on the way out.
        std::exit(0);
    default:
        break;
    }
}

void display()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawTriangleScene();
    glutSwapBuffers();
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
    updateTriangleProjection(width, height);
}

} // namespace

int main(int argc, char** argv)
{
    // Each message is shown when it arrives, also when the output goes to a
    // pipe or a file (`demo | grep Error`), where the C library would
    // otherwise hold it back until the buffer fills or the demo ends - never,
    // when a signal ends it. Line by line, the bytes are the same.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

    // The command line belongs to the window-system library.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutInitContextVersion(3, 3);
    glutInitContextFlags(GLUT_FORWARD_COMPATIBLE | GLUT_DEBUG);
    glutInitContextProfile(GLUT_CORE_PROFILE);
    glutCreateWindow("OpenGL ARB_debug_error");

    // Core profiles list no extension string, so the loader must resolve
    // entry points without trusting it. A failed initialisation shows as
    // false flags below.
    glewExperimental = GL_TRUE;
    glewInit();

    if (!GLEW_VERSION_3_3) {
        std::printf("OpenGL 3.3 not supported.\n");
        return 1;
    }
    if (!GLEW_ARB_debug_output) {
        std::printf("ARB_debug_output not supported\n");
        return 2;
    }

    glDebugMessageCallbackARB(debugOutputCallback, nullptr);

    // Three calls that the GL rejects, so the callback reports something.
    glPolygonMode(GL_FRONT, GL_BACK);
    glBindTexture(0, 0);
    glEnable(0xFFFFFFFF);
    glDebugMessageInsertARB(GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_ERROR_ARB, 1, GL_DEBUG_SEVERITY_HIGH_ARB,
                            -1, "Custom message");

    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);

    if (!GLEW_ARB_vertex_array_object)
        std::printf("No VAO support\n");

    std::printf("GLSL Version: %s\n", getGlslVersion().c_str());

    if (!setUpTriangleScene())
        return 2;

    glutMainLoop();
    return 0;
}
