// Test-only LD_PRELOAD library that makes the real GL driver look poorer than
// it is, so the demo's refusal paths can be driven on a real context. Mesa
// cannot hide GL_ARB_debug_output through its override variables, and with
// glewExperimental set the loader reports a feature whenever its entry
// points resolve; so this library hides entry points and extension names,
// and can fake the version string. Configured by the environment:
//
//   GL_INTERPOSER_VERSION      text returned by glGetString(GL_VERSION);
//                              set but empty: glGetString returns null, so
//                              the loader's initialisation fails
//   GL_INTERPOSER_HIDE_PROCS   comma-separated entry-point names for which
//                              glXGetProcAddress(ARB) returns null
//   GL_INTERPOSER_HIDE_EXTENSIONS
//                              comma-separated extension names that
//                              glGetStringi(GL_EXTENSIONS, i) reports as
//                              "GL_INTERPOSER_hidden" instead
//
// Every other call goes to the real library unchanged.

#include <GL/gl.h>
#include <GL/glx.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using GetProcAddressFn = void (*(*)(const GLubyte*))();
using GetStringFn = const GLubyte* (*)(GLenum);
using GetStringiFn = const GLubyte* (*)(GLenum, GLuint);

// True when `name` is one of the comma-separated entries of the variable.
bool listed(const char* variable, const char* name)
{
    const char* list = std::getenv(variable);
    if (list == nullptr || name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const char* entry = list; *entry != '\0';) {
        const char* end = std::strchr(entry, ',');
        const size_t entryLength = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
        if (entryLength == length && std::strncmp(entry, name, length) == 0)
            return true;
        if (end == nullptr)
            break;
        entry = end + 1;
    }
    return false;
}

template <typename Fn>
Fn next(const char* symbol)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

GetStringiFn realGetStringi = nullptr;

extern "C" const GLubyte* glGetString(GLenum name);

const GLubyte* GLAPIENTRY interposedGetStringi(GLenum name, GLuint index)
{
    const GLubyte* value = realGetStringi ? realGetStringi(name, index) : nullptr;
    if (name == GL_EXTENSIONS && listed("GL_INTERPOSER_HIDE_EXTENSIONS", reinterpret_cast<const char*>(value)))
        return reinterpret_cast<const GLubyte*>("GL_INTERPOSER_hidden");
    return value;
}

void (*lookUp(GetProcAddressFn real, const GLubyte* name))()
{
    const char* text = reinterpret_cast<const char*>(name);
    if (listed("GL_INTERPOSER_HIDE_PROCS", text))
        return nullptr;
    auto proc = real ? real(name) : nullptr;
    // The loader fetches these two through the proc-address query rather
    // than calling the library's exports.
    if (text != nullptr && std::strcmp(text, "glGetString") == 0)
        return reinterpret_cast<void (*)()>(glGetString);
    if (text != nullptr && std::strcmp(text, "glGetStringi") == 0 && proc != nullptr) {
        realGetStringi = reinterpret_cast<GetStringiFn>(proc);
        return reinterpret_cast<void (*)()>(interposedGetStringi);
    }
    return proc;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void (*glXGetProcAddressARB(const GLubyte* name))()
{
    static const auto real = next<GetProcAddressFn>("glXGetProcAddressARB");
    return lookUp(real, name);
}

__attribute__((visibility("default"))) void (*glXGetProcAddress(const GLubyte* name))()
{
    static const auto real = next<GetProcAddressFn>("glXGetProcAddress");
    return lookUp(real, name);
}

__attribute__((visibility("default"))) const GLubyte* glGetString(GLenum name)
{
    static const auto real = next<GetStringFn>("glGetString");
    if (name == GL_VERSION) {
        if (const char* fake = std::getenv("GL_INTERPOSER_VERSION"))
            return *fake != '\0' ? reinterpret_cast<const GLubyte*>(fake) : nullptr;
    }
    return real ? real(name) : nullptr;
}

} // extern "C"
