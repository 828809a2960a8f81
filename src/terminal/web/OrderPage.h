#pragma once
// The order page of a reminder: one order as a small XHTML page in GBK, the browser's form of
// the order detail dialog, and the file "order.htm" that holds the page clicked last. The file
// lives in the application-data folder, readable by its user only: it names passengers and
// their documents.

#include "terminal/web/OrderQueryData.h"

#include <string>

// Every inserted text is escaped for markup.
std::string BuildOrderPage(const OrderRecord& order);
std::string OrderPagePath();
// Writes the page over any older one; false (errno set) when the file cannot be written.
bool WriteOrderPageFile(const OrderRecord& order);
// "&", "<", ">" and the double quote as character references.
std::string EscapeMarkup(const std::string& text);
