// Bad input from a controller at the kernel's interface: answers cut short
// or longer than a report, a flood of reports nobody asked for, and the
// device gone while the program waits for an answer. The program must end
// on Complete or Failed as the transfer's rules say (never crash or hang),
// write only whole reports, and a Complete must mean the whole firmware.
#include "OverHidraw.h"

using namespace e2e;
using namespace hidraw;
using namespace testsupport::states;
using testsupport::ProgramRunner;

namespace
{
enum class Outcome
{
    Complete,
    Failed
};

struct Case
{
    std::string name;
    std::string scenario;        // the device's, may be empty
    std::string beforeStart;     // a control line once Ready shows, before Start
    std::string whileUpdating;   // a control line once Updating shows
    Outcome outcome;
};

std::ostream& operator<< (std::ostream& o, const Case& c) { return o << c.name; }

// 64 bytes whose first is not a code the transfer knows.
const std::string unknownReport = "EE" + std::string (126, '0');

const Case cases[] {
    // The system hands on what the device sent; the rest of the
    // program's buffer is zeros, so the codes still read right.
    { "ShortAnswers", "", "reply_length q7 8 200", "", Outcome::Complete },
    { "OneByteAnswerToTheStart", "", "reply_length q7 1", "", Outcome::Complete },
    // hidraw hands out at most the 65 bytes asked for.
    { "LongAnswers", "", "reply_length q7 100 200", "", Outcome::Complete },
    // A flood of reports with a code the transfer does not know: an
    // answer it does not expect fails the transfer.
    { "FloodOfUnaskedReports", "", "", "input q7 " + unknownReport + " 500", Outcome::Failed },
    // Reports nobody asked for while the program only waits for Start
    // are set aside: none of them is taken for an answer later.
    { "UnaskedReportsBeforeTheStart", "", "input q7 " + unknownReport + " 20", "", Outcome::Complete },
    // The device never answers the start and goes while the program
    // waits for that answer (a read pending on the node).
    { "GoneWhileAnAnswerIsAwaited", "fault start none\n", "", "unplug q7", Outcome::Failed },
};

class BadInput : public OverHidraw, public ::testing::WithParamInterface<Case>
{};
}

TEST_P (BadInput, EndsAsTheTransferRulesSay)
{
    const auto& c = GetParam();
    ProgramFolder folder (runName(), true, {});
    ASSERT_TRUE (folder.isReady());

    juce::String plug = "plug q7";
    if (! c.scenario.empty())
        plug << " scenario=" << scenario (folder, c.scenario);
    ASSERT_TRUE (testbed::command (plug));

    ProgramRunner program;
    const auto w = startProgram (program, folder);
    ASSERT_NE (w, 0u) << noWindow (program);

    ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, true, 10000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), SelectLanguage, true));
    ASSERT_TRUE (waitForScreen (program, w, "Ready", Ready, true, 10000));

    if (! c.beforeStart.empty())
    {
        ASSERT_TRUE (testbed::command (c.beforeStart));
        juce::Thread::sleep (200);   // the reports reach the program first
    }

    ASSERT_TRUE (clickAway (program, w, rightButton(), Ready, true));

    if (! c.whileUpdating.empty())
    {
        ASSERT_TRUE (waitForScreen (program, w, "Updating", Updating, true, 10000, barOnWindow()));
        ASSERT_TRUE (testbed::command (c.whileUpdating));
    }

    const auto ended = finish (program, w);
    std::cout << c.name << ": ended on " << (ended == Complete ? "Complete" : ended == Failed ? "Failed"
                                                                                              : "neither")
              << std::endl;

    EXPECT_EQ (ended, c.outcome == Outcome::Complete ? Complete : Failed);

    if (ended == Complete)
        EXPECT_TRUE (holdsWholePackage ("q7", folder.file ("KMX-Q7_UP.upd")));

    expectOnlyWholeReports ("q7");
}

INSTANTIATE_TEST_SUITE_P (Device, BadInput, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<Case>& i) { return i.param.name; });
