#pragma once
// The build of a Java App (the outside Java compiler and the class linker),
// as the App model starts and awaits it. The compiler installs itself into
// the App; without one, a build cannot start.
#include <functional>

class IJavaBuilder {
public:
    virtual ~IJavaBuilder() = default;
    // Starts a build; throws when it cannot start. `finished` is called once
    // on the GUI thread when the build ends (success or not).
    virtual void BuildProject(bool withDebugInfo, bool notify, std::function<void(bool)> finished) = 0;
    virtual bool IsBuilding() const = 0;
    virtual bool LastBuildSucceeded() const = 0;
};
