#pragma once
// Holds the user's input back while a batch of long operations runs on the
// GUI thread and lets it run its event queue between items: every key,
// button and wheel event is dropped, except an Escape press, which marks the
// batch to stop. Without it a click queued during one item would start a
// second operation inside the batch.
//
// Install it only around the batch's own event processing: a message box
// the batch shows needs the input it would swallow.
#include <QObject>

#include <functional>

class TBatchInputGate : public QObject {
public:
    // onEscape runs for every Escape press the gate takes.
    explicit TBatchInputGate(std::function<void()> onEscape = {});
    ~TBatchInputGate() override;
    TBatchInputGate(const TBatchInputGate &) = delete;
    TBatchInputGate &operator=(const TBatchInputGate &) = delete;

    bool EscapePressed() const { return escape_; }

    // One full run of the event queue behind the gate; true when Escape
    // was pressed (now or before).
    static bool ProcessEventsGated(bool &escapeMark, const std::function<void()> &onEscape = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> onEscape_;
    bool escape_ = false;
};
