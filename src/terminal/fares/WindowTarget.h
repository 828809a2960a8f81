#pragma once
// Which message target stands for a window: a dialog that takes its controls' messages
// registers a target and tags itself with it; a control then sends to its parent or its
// parent's parent as a child window would. UI thread only.

#include "platform/MessageTarget.h"

class QWidget;

void SetWindowTarget(QWidget* window, platform::TargetId target);
// kNoTarget for a null window or one without a target.
platform::TargetId WindowTarget(const QWidget* window);
// Sends to the target of `window`; 0 when it has none.
platform::LResult SendToWindow(const QWidget* window, uint32_t message, platform::WParam wParam,
                               platform::LParam lParam);
