#include "platform/RuntimeLibrary.h"

#include <dlfcn.h>

TRuntimeLibrary::TRuntimeLibrary(std::initializer_list<const char*> sonames) {
    for (const char* soname : sonames) {
        // Local: the library's symbols never stand in for those of another one loaded later.
        handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr)
            return;
    }
}

void* TRuntimeLibrary::Symbol(const char* name) {
    void* symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
    if (symbol == nullptr)
        missing_ = true;
    return symbol;
}
