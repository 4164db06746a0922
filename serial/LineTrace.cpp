/*
 * Wraps each driver a provider creates in one that passes every call through and reports opens,
 * closes, rate changes, bytes and line errors to an ILineTrace, stamped with the provider's clock.
 * Purge, WaitForInput and LastError pass through without a report.
 */
#include "LineTrace.h"

#include "Clock.h"

namespace {
// The driver of a traced port: passes everything on and reports what it saw.
class TracingDriver final : public ISerialDriver {
public:
    TracingDriver(std::unique_ptr<ISerialDriver> inner, ILineTrace& trace, IClock& clock)
        : inner(std::move(inner)), trace(trace), clock(clock)
    {}

    OpenResult Open(const std::string& name, uint32_t baud) override
    {
        const OpenResult result = inner->Open(name, baud);
        // Indexed by the OpenResult's numeric value, so these strings must stay in the order of
        // that enum's members.
        static const char* const kResults[] = {"ok", "not found", "busy", "access denied", "failed"};
        trace.OnEvent(clock.NowMs(),
                      "open " + name + " at " + std::to_string(baud) + " Bd: " + kResults[static_cast<int>(result)]);
        return result;
    }
    void Close() override
    {
        inner->Close();
        trace.OnEvent(clock.NowMs(), "close");
    }
    bool SetBaudRate(uint32_t baud) override
    {
        // The rate is reported before the call, and whether it took is not traced.
        trace.OnEvent(clock.NowMs(), "rate " + std::to_string(baud) + " Bd");
        return inner->SetBaudRate(baud);
    }
    void Purge(bool receive, bool transmit) override { inner->Purge(receive, transmit); }
    LineStatus ClearErrors() override
    {
        const LineStatus status = inner->ClearErrors();
        // The flags are polled every few milliseconds while a break is held:
        // only a change is worth a line.
        if (status.errors != reportedErrors) {
            reportedErrors = status.errors;
            if (status.errors != 0)
                trace.OnEvent(clock.NowMs(), "line errors:" + FlagNames(status.errors));
        }
        // Reported once for this driver's life: reportedGone is never reset.
        if (status.gone && !reportedGone) {
            reportedGone = true;
            trace.OnEvent(clock.NowMs(), "device gone");
        }
        return status;
    }
    size_t Read(uint8_t* buffer, size_t count) override
    {
        const size_t n = inner->Read(buffer, count);
        if (n > 0)
            trace.OnBytes(clock.NowMs(), LineDirection::Received, buffer, n);
        return n;
    }
    size_t ReadEach(uint8_t* buffer, size_t count) override
    {
        const size_t n = inner->ReadEach(buffer, count);
        if (n > 0)
            trace.OnBytes(clock.NowMs(), LineDirection::Received, buffer, n);
        return n;
    }
    size_t Write(const uint8_t* buffer, size_t count) override
    {
        // Every byte offered is traced as sent before the write, even bytes the driver then does
        // not accept; a short write adds an event afterwards.
        trace.OnBytes(clock.NowMs(), LineDirection::Sent, buffer, count);
        const size_t n = inner->Write(buffer, count);
        if (n != count)
            trace.OnEvent(clock.NowMs(),
                          "write: " + std::to_string(n) + " of " + std::to_string(count) + " bytes accepted");
        return n;
    }
    bool WaitForInput(size_t count, uint32_t timeoutMs) override { return inner->WaitForInput(count, timeoutMs); }
    std::string LastError() const override { return inner->LastError(); }

private:
    static std::string FlagNames(uint32_t flags)
    {
        std::string names;
        // Each set flag adds its name after a space, so break and overrun together give " break
        // overrun".
        if (flags & CE_BREAK_FLAG)
            names += " break";
        if (flags & CE_FRAME_FLAG)
            names += " framing";
        if (flags & CE_OVERRUN_FLAG)
            names += " overrun";
        if (flags & CE_RXPARITY_FLAG)
            names += " parity";
        if (flags & CE_RXOVER_FLAG)
            names += " queue overflow";
        return names;
    }

    std::unique_ptr<ISerialDriver> inner;
    ILineTrace& trace;
    IClock& clock;
    uint32_t reportedErrors = 0;
    bool reportedGone = false;
};

} // namespace

std::unique_ptr<ISerialDriver> TracedPorts::CreateDriver(const std::string& name)
{
    std::unique_ptr<ISerialDriver> driver = inner.CreateDriver(name);
    // A null driver is returned untraced.
    if (!driver)
        return driver;
    // The inner provider's clock stamps the trace, so its times are the ones the port's waits run
    // on.
    return std::make_unique<TracingDriver>(std::move(driver), trace, inner.Clock());
}
