#pragma once
// History: the database target of the global work log. No database driver ships with the
// terminal on Linux, so ConnectDB always fails and says why; the calls keep their shape for
// a library that brings one. UI thread only. No Qt.

#include <string>

namespace history {

// Connects to `dataSource` as `user` to log into `table`. False, with the reason in English in
// *error, when no connection is made.
bool ConnectDB(const std::string& dataSource, const std::string& user, const std::string& password,
               const std::string& table, std::string* error = nullptr);
// Ends the connection ConnectDB made; nothing when there is none.
void DisconnectDB();
// Adds one log record; false without a connection.
bool InsertDB(const std::string& text);
bool IsConnected();

} // namespace history
