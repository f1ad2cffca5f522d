// V_AlertReporter: who shows an alert to the person. The modules below the dialogs
// (offscreens, file streams, panes) cannot reach the dialogs without an include loop, so
// the caller that knows who is in front (a document frame is one) hands them a reporter.
#pragma once

class V_AlertReporter {
public:
    // Shows the message with an OK button and returns once it is answered.
    virtual void ShowAlert(const char* message) = 0;

protected:
    ~V_AlertReporter() = default;
};
