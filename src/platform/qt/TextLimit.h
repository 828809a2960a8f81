#pragma once
// The byte limit of an edit box: what the user types or pastes may not make its text longer
// than a number of GBK bytes (a Chinese character takes two). Main thread only.

class QLineEdit;

namespace platform {

// Refuses any change that would take `edit` beyond `maxBytes` GBK bytes; a text already
// longer stays until it is edited.
void LimitTextBytes(QLineEdit* edit, int maxBytes);

} // namespace platform
