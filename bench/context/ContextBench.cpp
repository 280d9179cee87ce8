// The start-up cost of a headless GL context: HeadlessContext (EGL
// surfaceless, GLEW loaded, version checked) beside the bare EGL calls that
// make the same context, in this process; and, as whole processes from exec
// to exit, the shadercheck command on a file that needs no compile (what a
// user waits for before the first shader is built) beside this program
// started to make only the bare EGL context.
//
// No context is held between iterations: the surfaceless display is
// initialised and terminated in each one (the driver is loaded each time),
// as in a fresh process.
#include "BenchSupport.h"

#include <verglas/context/HeadlessContext.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace {

void BM_HeadlessContext(benchmark::State& state)
{
    for (auto _ : state) {
        verglas::HeadlessContext context{verglas::HeadlessContextOptions{}};
        if (!context) {
            state.SkipWithError(context.failure().c_str());
            break;
        }
    }
}
BENCHMARK(BM_HeadlessContext)->Unit(benchmark::kMillisecond);

// The least EGL takes for a current OpenGL 3.3 core context without a
// surface, and its release.
bool bareEglContext()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return false;
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION_KHR,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION_KHR,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT_KHR,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    const bool current =
        context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT)
        eglDestroyContext(display, context);
    eglTerminate(display);
    eglReleaseThread();
    return current;
}

void BM_BareEglContext(benchmark::State& state)
{
    for (auto _ : state) {
        if (!bareEglContext()) {
            state.SkipWithError("the bare EGL context could not be made");
            break;
        }
    }
}
BENCHMARK(BM_BareEglContext)->Unit(benchmark::kMillisecond);

constexpr const char* kBareEglProcessFlag = "--bare-egl-process";

// Runs `program` with `argument` to its end per iteration, its standard
// output discarded; it must exit with status 0.
void spawnEachIteration(benchmark::State& state, std::string program, std::string argument)
{
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError((program + " did not run to a clean end").c_str());
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_BareEglProcess(benchmark::State& state)
{
    spawnEachIteration(state, "/proc/self/exe", kBareEglProcessFlag);
}
BENCHMARK(BM_BareEglProcess)->Unit(benchmark::kMillisecond);

#ifdef SHADERCHECK_PATH
// The command on a composite file with no stage (one warning, no GL
// compile), so the figure is the command's start-up.
void BM_ShadercheckProcess(benchmark::State& state)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("verglas-startup-" + std::to_string(getpid()) + ".glsl");
    std::ofstream(file) << "--notes\nnothing to build\n";
    spawnEachIteration(state, SHADERCHECK_PATH, file.string());
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}
BENCHMARK(BM_ShadercheckProcess)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
    // The child of BM_BareEglProcess.
    if (argc == 2 && std::string(argv[1]) == kBareEglProcessFlag)
        return bareEglContext() ? 0 : 1;
    return benchsupport::runBenchmarks(argc, argv);
}
