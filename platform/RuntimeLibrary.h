#pragma once
// A system library opened at run time rather than linked, so that a program starts without it and
// only what needs it goes missing (the sound server's client, the sound file library). The
// library is opened by its sonames, its entry points are resolved one by one into typed pointers,
// and it stays loaded for the rest of the process.
#include <initializer_list>

class TRuntimeLibrary {
public:
    // Opens the first of `sonames` that loads.
    explicit TRuntimeLibrary(std::initializer_list<const char*> sonames);

    // Sets `entry` to the library's symbol `name`: null when the library or the symbol is missing.
    template <typename TFunction> void Resolve(TFunction*& entry, const char* name) {
        entry = reinterpret_cast<TFunction*>(Symbol(name));
    }

    // Whether the library was opened and every symbol asked for so far was found.
    bool Complete() const { return handle_ != nullptr && !missing_; }

private:
    void* Symbol(const char* name);

    void* handle_ = nullptr;
    bool missing_ = false;
};
