#pragma once
// What the project model needs to know of the Java IDE: whether its project
// holds a Java App, and how many flash bytes the App's binaries take. The
// Java IDE installs the answer; with none installed there is no Java App.
#include <cstdint>

class IJavaAppProvider {
public:
    virtual ~IJavaAppProvider() = default;
    virtual bool HasJavaApp() const = 0;
    // Bytecode length + 263 for every checked, non-empty binary.
    virtual uint32_t GetJavaBinariesSize() const = 0;
};

IJavaAppProvider *GetJavaAppProvider();
// Installs the provider (null uninstalls); returns the previous one.
IJavaAppProvider *SetJavaAppProvider(IJavaAppProvider *provider);

// The provider's answers, false and 0 without one.
bool HasJavaApp();
uint32_t GetJavaBinariesSize();
