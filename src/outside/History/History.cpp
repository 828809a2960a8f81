#include "History.h"

namespace history {

bool ConnectDB(const std::string& dataSource, const std::string&, const std::string&,
               const std::string& table, std::string* error)
{
    if (error)
        *error = "No history database driver is available to reach \"" + dataSource + "\" (table \"" +
                 table + "\")";
    return false;
}

void DisconnectDB() {}

bool InsertDB(const std::string&) { return IsConnected(); }

bool IsConnected() { return false; }

} // namespace history
