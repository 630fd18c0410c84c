#pragma once
// Sets a flag for the life of a scope and gives it its former value back on
// every way out, exceptions included: the "updating" and "busy" flags that
// keep a control's own changes from running its change handlers.
class TFlagScope {
public:
    explicit TFlagScope(bool &flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = old_; }
    TFlagScope(const TFlagScope &) = delete;
    TFlagScope &operator=(const TFlagScope &) = delete;

private:
    bool &flag_;
    bool old_;
};
