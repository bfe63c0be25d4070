#include <gtest/gtest.h>

#include "Core.h"
#include "EmulatorControl.h"
#include "hidgate/FakeHidapi.h"
#include "hidgate.h"
#include "package/CraftedPackage.h"
#include "package/PackageCheck.h"
#include "package/PackageFile.h"
#include "app/UpdateSession.h"
#include "device/HidCtrl.h"
#include "support/MessageLoop.h"
#include "transfer/TransferProtocol.h"
#include "transfer/TransferTimings.h"
#include "ShortTimings.h"

#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

using namespace kmx;

// A user's controller recorded by the hidapi hidgate, then played back by the
// emulated one to the program. The recording side runs the program's own
// transfer over the hidapi hidgate's logic and a fake hidapi, with the
// emulated controller's protocol peer answering behind it; the replay side is
// the program in this process, as in TransferDeviceTest: Start on the Ready
// screen, the worker, HidCtrl and the emulated hidgate through its HID_* calls.
// The package sits beside this executable, so these tests run one at a time.
namespace
{
namespace emu = hidgate_emulator;
using Bytes = std::vector<std::uint8_t>;

const juce::File besideMe = PackageFile::besideExecutable ("KMX-Q7_UP.upd");
const char* const controllerPath = "/dev/hidraw3";

using testsupport::shortTimings;

// The transfer's link over the hidapi hidgate's logic, with the program's
// message thread played by polling for input.
class CoreLink final : public TransferLink
{
public:
    CoreLink (hidgate_hidapi::Core& c, int n) : core (c), number (n) {}

    void write (const std::uint8_t* report) override { core.write (number, report, 64); }

    bool waitForAnswer (int timeoutMs, Answer& answer) override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        do
        {
            unsigned char buffer[256];
            int length = 256;
            core.input (number, buffer, &length);

            if (length > 0)
            {
                answer.code = buffer[0];
                answer.percent = buffer[1];
                return true;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        } while (std::chrono::steady_clock::now() < until);

        return false;
    }

    void updatingBegins() override {}
    void transferEnded (TransferOutcome o) override { outcome = o; }
    void setProgress (double) override {}
    double reportedPercent() const override { return percent; }
    void setReportedPercent (double p) override { percent = p; }
    void pause (int ms) override { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

    std::optional<TransferOutcome> outcome;

private:
    hidgate_hidapi::Core& core;
    const int number;
    double percent = 0.0;
};

// Records a whole update of `crafted` to a controller with firmware 1.07
// into `file`, as the hidapi hidgate does when its device table says
// record_transcript. Returns how the transfer ended.
std::optional<TransferOutcome> record (const CraftedPackage& crafted, const std::filesystem::path& file)
{
    // The controller behind the fake hidapi: the emulated one's protocol
    // peer, answering each report before the write returns.
    emu::reset();
    emu::setAnswerDelay (0);
    emu::setPendingFinishPolls (2);

    FakeHidapi fake;
    FakeHidapi::DeviceInfo info;
    info.path = controllerPath;
    info.vendorId = hidgate_hidapi::kmxVendorId;
    info.productId = hidgate_hidapi::kmxQ7UpdateProductId;
    info.releaseNumber = 0x0107;
    info.interfaceNumber = 0;
    info.usagePage = 0xFF00;
    info.manufacturer = "KMX";
    info.product = "KMX-Q7";
    fake.attach (info);
    fake.with (controllerPath, [] (FakeHidapi::Node& n) {
        n.controller = [] (const Bytes& written, std::deque<Bytes>& input) {
            HID_Write (1, written.data() + 1, 64);   // after the report ID
            emu::waitUntilIdle();

            for (;;)
            {
                unsigned char buffer[256];
                int length = 256;
                HID_Input (1, buffer, &length);
                if (length <= 0)
                    break;
                input.emplace_back (buffer, buffer + length);
            }
        };
    });

    hidgate_hidapi::Core core (fake, std::chrono::hours (1));
    core.setTranscriptFile (file.u8string());
    core.initialize();
    core.start();

    int numbers[HIDGATE_MAX_DEVICES] {};
    EXPECT_EQ (core.enumerate (numbers), 1);

    const juce::TemporaryFile packageFile;
    const auto bytes = crafted.bytes();
    packageFile.getFile().replaceWithData (bytes.data(), bytes.size());
    const auto checked = PackageCheck::check (bytes.data(), bytes.size(), "KMX-Q7 ");
    EXPECT_TRUE (checked.isValid());

    TransferPackage transfer;
    transfer.file = packageFile.getFile();
    transfer.announcement.version = checked.version;
    transfer.announcement.payloadSize = (std::uint32_t) checked.payloadSize;

    for (int i = 0; i < 8; ++i)
    {
        transfer.announcement.lengths[i] = checked.records[i].length;
        transfer.announcement.checksums[i] = checked.records[i].checksum;
        transfer.announcement.enabled[i] = checked.records[i].enabled ? 1 : 0;
    }

    CoreLink link (core, numbers[0]);
    TransferProtocol (link, transfer, shortTimings()).run();

    core.stop();
    core.finalize();
    return link.outcome;
}

int answersIn (const std::filesystem::path& file)
{
    std::ifstream in (file);
    int n = 0;
    for (std::string line; std::getline (in, line);)
        n += line.rfind ("< ", 0) == 0 ? 1 : 0;
    return n;
}

// The program, with the emulated hidgate replaying `recording`.
struct Replay
{
    Replay (const CraftedPackage& crafted, const std::filesystem::path& recording)
    {
        const auto bytes = crafted.bytes();
        EXPECT_TRUE (besideMe.replaceWithData (bytes.data(), bytes.size()));

        emu::reset();
        std::string error;
        EXPECT_TRUE (emu::applyScenario ("answer_delay_ms 0\nreplay " + recording.u8string() + "\n", &error)) << error;

        session = std::make_unique<kmx::UpdateSession> (kmx::UpdateSession::packageBesideExecutable(),
                                                        std::make_unique<kmx::HidCtrl>(), shortTimings());

        session->okPressed();
        EXPECT_EQ (session->getState(), kmx::ScreenState::Ready);
    }

    ~Replay()
    {
        session.reset();
        besideMe.deleteFile();
    }

    kmx::ScreenState run()
    {
        session->okPressed();
        EXPECT_TRUE (testsupport::pumpUntil ([this] { return ! session->isWorkerRunning()
                                                          && (session->getState() == kmx::ScreenState::Complete
                                                              || session->getState() == kmx::ScreenState::Failed); },
                                             30000));
        return session->getState();
    }

    static int answersGiven()
    {
        int n = 0;
        for (const auto& r : emu::received().transcript)
            n += r.toDevice ? 0 : 1;
        return n;
    }

    std::unique_ptr<kmx::UpdateSession> session;
};

struct RecordingFile
{
    ~RecordingFile() { std::filesystem::remove (path); }

    const std::filesystem::path path = std::filesystem::temp_directory_path()
                                     / ("kmx-q7-session-" + std::to_string (std::random_device {}()) + ".txt");
};
}

TEST (RecordReplay, ARecordedUpdateReplaysToTheProgramAndCompletes)
{
    const auto crafted = edgePackage();
    const RecordingFile recording;
    ASSERT_EQ (record (crafted, recording.path), TransferOutcome::complete);

    Replay replay (crafted, recording.path);
    EXPECT_EQ (replay.session->getDeviceVersion(), 107);   // the recorded controller, not the emulator's own

    EXPECT_EQ (replay.run(), kmx::ScreenState::Complete);

    const auto got = emu::received();
    EXPECT_EQ (got.replayStoppedAt, 0);
    EXPECT_EQ (Replay::answersGiven(), answersIn (recording.path));
    EXPECT_EQ (got.finishPolls, 3);

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (testing::Message() << "segment " << i + 1);
        EXPECT_EQ (got.segmentData[i], i == 4 ? Bytes() : crafted.records[i].data);
        EXPECT_EQ (got.segmentVerified[i], i != 4);
    }
}

TEST (RecordReplay, AChangedPackageStopsTheReplayAtTheFirstReportThatDiffers)
{
    const auto crafted = edgePackage();
    const RecordingFile recording;
    ASSERT_EQ (record (crafted, recording.path), TransferOutcome::complete);

    // One byte of segment 3: its checksum, announced in the start report,
    // changes with it.
    auto changed = crafted;
    changed.records[2].data[40] ^= 0x01;

    testing::internal::CaptureStderr();
    kmx::ScreenState outcome;
    {
        Replay replay (changed, recording.path);
        outcome = replay.run();
    }
    const auto said = testing::internal::GetCapturedStderr();

    EXPECT_EQ (outcome, kmx::ScreenState::Failed);
    EXPECT_EQ (emu::received().replayStoppedAt, 1);
    EXPECT_EQ (emu::reportsWritten(), 1);
    EXPECT_EQ (Replay::answersGiven(), 0);
    EXPECT_NE (said.find ("report 1 differs from the recording"), std::string::npos) << said;
}
