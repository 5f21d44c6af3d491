#pragma once

// A shared library opened when the program first calls into it rather than at
// start-up, for a library most runs never use: each of its functions the program
// calls is defined in our code and passes the call on.

#include <dlfcn.h>

class OnDemandLibrary {
public:
    // Opens `soname` now; it is never closed, as its threads and state outlive any
    // call. Construct it as a function's static, so that the first use opens it.
    explicit OnDemandLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL))
    {
    }

    // The library's own function, or null when there is no library.
    template <typename Function> Function find(const char* name) const
    {
        return handle_ ? reinterpret_cast<Function>(::dlsym(handle_, name)) : nullptr;
    }

private:
    void* const handle_;
};
