#pragma once
// CEditDer: the function panel's entry edits. A typed Enter posts the panel's create command
// (WM_COMMAND 1004) to the owner target, then is handled as usual.

#include "platform/MessageTarget.h"

#include <QLineEdit>

class CEditDer : public QLineEdit {
    Q_OBJECT
public:
    static constexpr uint32_t WM_COMMAND = 0x0111;
    static constexpr int kCreateCommand = 1004;

    explicit CEditDer(QWidget* parent = nullptr) : QLineEdit(parent) {}
    void SetOwner(platform::TargetId owner) { m_owner = owner; }
    platform::TargetId Owner() const { return m_owner; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::TargetId m_owner = platform::kNoTarget;
};
