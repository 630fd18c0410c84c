#pragma once
// Calls a function when a watched widget was resized: the frame's panels
// and views lay themselves out again through it.
#include <QEvent>
#include <QObject>
#include <functional>

class TResizeWatch : public QObject {
public:
    TResizeWatch(QObject *parent, std::function<void()> resized) : QObject(parent), resized_(std::move(resized)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && resized_)
            resized_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> resized_;
};
