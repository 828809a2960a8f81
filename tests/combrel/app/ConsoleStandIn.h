#pragma once
// A stand-in of the ticket print server console for the printing program's tests: the
// console's bus name, object and interface on a connection of its own, served on a thread of
// its own (the program's calls block its thread until answered). It records the calls and
// can refuse the jobs. One is on the bus for every case of the program's tests (a global
// environment); a case that needs no console takes it off the bus for its time.

#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

namespace combreltest {

class ConsoleStandIn {
public:
    struct Job {
        QByteArray text;
        int type = 0;
    };

    // The stand-in of this test program, or null before the environment started it.
    static ConsoleStandIn* Instance();

    ConsoleStandIn();
    ~ConsoleStandIn();
    ConsoleStandIn(const ConsoleStandIn&) = delete;
    ConsoleStandIn& operator=(const ConsoleStandIn&) = delete;

    // The bus name held (true) or given up (false); waits until the bus has done it.
    bool SetOnBus(bool on);
    // "AddRef", "Release" and "SubmitPrintJob" as they came, and the jobs.
    std::vector<std::string> Calls() const;
    std::vector<Job> Jobs() const;
    void Clear();
    // SubmitPrintJob answers with this error name and text (empty: it takes the job).
    void FailSubmits(const std::string& errorName, const std::string& errorText);
    // SubmitPrintJob's result value when it takes the job.
    void SetSubmitResult(int result);

    class Host;

private:
    std::unique_ptr<Host> m_host;
};

} // namespace combreltest
