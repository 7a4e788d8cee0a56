/*
 * Sends error text to the installed sink, else to the platform's boxes, else to standard error.
 * RunGuarded brings exceptions leaving a handler to the same place.
 */
#include "form/error_boundary.h"

#include <cstdio>

namespace {

// Nothing but the standard error to tell, before any platform is up.
class StandardErrorSink : public MessageSink {
public:
    void ErrorDialog(const std::string& text) override { std::fprintf(stderr, "Error: %s\n", text.c_str()); }
    void ErrorDisplay(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
};

StandardErrorSink standardError;
MessageSink* platformBoxes = &standardError;
MessageSink* installed = nullptr;

MessageSink& Sink()
{
    return installed ? *installed : *platformBoxes;
}

} // namespace

void SetPlatformMessageSink(MessageSink* boxes)
{
    // Null selects standard error, so Sink never dereferences a null pointer.
    platformBoxes = boxes ? boxes : &standardError;
}

MessageSink* SetMessageSink(MessageSink* replacement)
{
    MessageSink* previous = installed;
    installed = replacement;
    return previous;
}

void ShowErrorDialog(std::string_view text)
{
    Sink().ErrorDialog(std::string(text));
}

std::string ErrorDisplayText(std::string_view message)
{
    std::string text(message);
    // Compared unsigned, so codes 128-255 also count as above '.'; "failed" gains a stop,
    // "failed!" (code 33) does not.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text.push_back('.');
    return text;
}

void ShowError(std::string_view message)
{
    Sink().ErrorDisplay(ErrorDisplayText(message));
}

bool RunGuarded(const std::function<void()>& handler)
{
    // SilentAbort derives from std::exception, so its clause must come first or aborts would be
    // displayed.
    try {
        handler();
        return true;
    } catch (const SilentAbort&) {
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
    return false;
}
