#pragma once
// Hands the text of every painted session screen to the programs that subscribed to it. A
// subscriber is a program of the same user connected to the local pipe "KavloScreenText"
// (a Unix socket of mode 0600 whose peer's uid is checked), served while the main frame has
// screen text registered (messages 1064 on, 1065 off). Each message is the session number as
// decimal text, a line feed and the 24 screen lines (GBK, CR LF each). Publish is called on
// the UI thread; accepting and writing run on a worker thread, so a slow reader never holds
// the screen. A reader that does not take a message within a second is dropped.

#include <memory>
#include <string>

class ScreenTextPublisher {
public:
    static constexpr const char* kPipeName = "KavloScreenText";

    static ScreenTextPublisher& Instance();
    ~ScreenTextPublisher();

    // Starts or stops serving the pipe; false when the pipe could not be served.
    bool Enable();
    void Disable();
    bool IsEnabled() const;
    // Queues one screen for every subscriber connected now.
    void Publish(int session, const std::string& screenLines);
    // How many subscribers are connected (tests wait on it).
    int SubscriberCount() const;

private:
    ScreenTextPublisher();
    struct State;
    std::unique_ptr<State> m_state;
};

void ResetScreenTextPublisherForTests();
