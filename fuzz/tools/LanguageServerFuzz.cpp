// Fuzzes the language server's protocol side: the bytes are a client's
// whole input (framing, JSON-RPC, the methods and their params in any order
// and shape); the server must read it to its end or to an exit, answer what
// it answers, and never crash, hang or leak. No GL context is made, so
// every document's diagnostic says there is none.
#include "LanguageServer.h"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int input = memfd_create("client", MFD_CLOEXEC);
    const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (input < 0 || output < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(input, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    lseek(input, 0, SEEK_SET);
    shadercheck::runLanguageServer({}, input, output, false);
    close(input);
    close(output);
    return 0;
}
