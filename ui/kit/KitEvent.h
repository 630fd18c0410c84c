#pragma once
// The single-handler events of the kit's controls. A handler value carries
// an identity, so that code which saves a control's handler, installs its
// own and forwards to the saved one can tell "the same handler" apart:
// an object with a method compares equal however often it is wrapped; a
// lambda gets a serial of its own when it is wrapped.
#include <QByteArray>
#include <QChar>
#include <QObject>
#include <cstring>
#include <functional>
#include <type_traits>

quint64 NextKitEventSerial();

template <typename... A> class TKitEvent {
public:
    using TFn = std::function<void(QObject *sender, A... args)>;

    TKitEvent() = default;
    TKitEvent(std::nullptr_t) {}
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TKitEvent> &&
                                          std::is_invocable_v<F &, QObject *, A...>>>
    TKitEvent(F fn) : fn_(std::move(fn)), serial_(NextKitEventSerial())
    {
    }
    template <typename T>
    TKitEvent(T *object, void (T::*method)(QObject *, A...))
        : fn_([object, method](QObject *sender, A... args) { (object->*method)(sender, args...); }),
          object_(object), method_(reinterpret_cast<const char *>(&method), int(sizeof(method)))
    {
    }

    explicit operator bool() const { return bool(fn_); }
    void operator()(QObject *sender, A... args) const
    {
        if (fn_)
            fn_(sender, args...);
    }
    bool operator==(const TKitEvent &other) const
    {
        if (!fn_ || !other.fn_)
            return !fn_ && !other.fn_;
        return object_ == other.object_ && method_ == other.method_ && serial_ == other.serial_;
    }
    bool operator!=(const TKitEvent &other) const { return !(*this == other); }

private:
    TFn fn_;
    const void *object_ = nullptr;
    QByteArray method_;
    quint64 serial_ = 0;
};

using TNotifyEvent = TKitEvent<>;
// The typed character by reference; setting it to 0 swallows the key.
using TKeyPressEvent = TKitEvent<QChar &>;
