/*
 * Emulates the hidgate devices in-process: numbered devices, each with a queue of input reports,
 * with most state behind one mutex. A write is recorded and handed to the device's peer, or to the
 * replay for the replaying device, and the answer becomes a job in a queue ordered by due time. A
 * thread started on the first job runs due jobs, appending replies to input queues and posting the
 * input message to the window given to setCallback, for input() to drain. Scenario events wait in
 * a timeline until start() dates them; stop() ends the thread and drops pending jobs.
 */
#include "Emulator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace hidgate_emulator
{
namespace
{
    const char* const scenarioFileName = "hidgate-scenario.txt";

    // How often a job held until a file exists looks for it again.
    constexpr auto gateRecheck = std::chrono::milliseconds (20);

    // Folder of the running executable, cut at the last separator; when the path cannot be read
    // the string is empty and "." is returned. On Linux the readlink result is not terminated,
    // hence the explicit length.
    std::string executableFolder()
    {
#ifdef _WIN32
        char path[MAX_PATH] {};
        const DWORD n = GetModuleFileNameA (nullptr, path, MAX_PATH);
        std::string s (path, n);
        const auto slash = s.find_last_of ("\\/");
#else
        char path[4096] {};
        const ssize_t n = readlink ("/proc/self/exe", path, sizeof (path) - 1);
        std::string s (path, n > 0 ? (size_t) n : 0);
        const auto slash = s.find_last_of ('/');
#endif
        return slash == std::string::npos ? std::string (".") : s.substr (0, slash);
    }
}

//==============================================================================
Emulator& Emulator::get()
{
    // Built on first call; its destructor at program exit stops the answer thread.
    static Emulator emulator;
    return emulator;
}

Emulator::Emulator()
{
    // Starts with one default update-mode device, number 1.
    resetLocked();
}

Emulator::~Emulator()
{
    {
        // Quit and a null window are set under the lock, so the woken thread leaves its loop and
        // posts nothing more; the join comes after the lock is released because the thread needs
        // it to see quit.
        std::lock_guard<std::mutex> l (lock);
        quit = true;
        window = {};
    }

    wake.notify_all();

    if (thread.joinable())
        thread.join();
}

// Back to one default device and default settings; the window, message ids, started flag,
// transcript file and scenario files stay. Waiters in waitUntilIdle are woken since the queue is
// now empty.
void Emulator::resetLocked()
{
    devices.clear();
    nextNumber = 1;
    addDeviceLocked (updateModeType, defaultFirmware);
    answerDelayMs = defaultAnswerDelay;
    peers = PeerShared();
    written = 0;
    lastQuery = -1;
    jobs.clear();
    timeline.clear();
    replay = Replay();
    replayDevice = 0;
    idle.notify_all();
}

Device* Emulator::findLocked (int number)
{
    for (auto& d : devices)
        if (d.number == number)
            return &d;

    return nullptr;
}

int Emulator::addDeviceLocked (int type, int version)
{
    Device d;
    // Numbers only grow until a reset or scenario devices: unplugging device 1 and plugging again
    // gives 2.
    d.number = nextNumber++;
    d.type = type;
    d.firmwareVersion = version;
    transcript.device ({ d.number, type, version, {}, {} });
    devices.push_back (std::move (d));
    return devices.back().number;
}

int Emulator::plugLocked (int type, int version)
{
    const int number = addDeviceLocked (type, version);
    // Unlike addDeviceLocked alone, which the constructor and scenarios use, this also posts the
    // arrival message.
    postLocked (arrivalMessage, number);
    return number;
}

bool Emulator::unplugLocked (int number)
{
    const auto it = std::find_if (devices.begin(), devices.end(), [number] (const Device& d) { return d.number == number; });

    if (it == devices.end())
        return false;

    devices.erase (it);
    transcript.removed (number);

    // Whatever it was about to answer is lost with it.
    const auto isAnswerOfTheDevice = [number] (const Job& j) { return j.kind == Job::Answer && j.deviceNumber == number; };
    // Only Answer jobs go; a pending Remove or UnplugOne for this number later finds no device and
    // does nothing.
    jobs.erase (std::remove_if (jobs.begin(), jobs.end(), isAnswerOfTheDevice), jobs.end());

    postLocked (removalMessage, number);
    return true;
}

void Emulator::postLocked (unsigned int message, int number)
{
    // Nothing is posted before start() or after stop(), without a window, or for a message id of
    // 0.
    if (! started || window == HidgateWindow {} || message == 0)
        return;

#ifdef _WIN32
    PostMessageW (window, message, (WPARAM) number, 0);
#else
    // The sink's own post function is called with the sink as its first argument.
    window->post (window, message, (uintptr_t) number, 0);
#endif
}

void Emulator::recordLocked (bool toDevice, int number, const std::uint8_t* bytes)
{
    ReportRecord r;
    r.toDevice = toDevice;
    r.deviceNumber = number;
    // Copies reportSize bytes whatever the report's real length; the transcript and received() get
    // the same bytes.
    r.bytes.assign (bytes, bytes + reportSize);

    transcript.report (toDevice, number, bytes, reportSize);

    peers.record.transcript.push_back (std::move (r));
}

//==============================================================================
int Emulator::initialize()
{
    // A missing or unreadable scenario leaves the defaults; the result is 1 either way.
    loadScenarioFile();
    return 1;
}

int Emulator::setCallback (HidgateWindow w, unsigned int input, unsigned int arrival, unsigned int removal)
{
    // Posting happens under the lock, so once this returns with a null window
    // nothing is posted to the old one any more.
    std::lock_guard<std::mutex> l (lock);
    window = w;
    inputMessage = input;
    arrivalMessage = arrival;
    removalMessage = removal;
    return 1;
}

int Emulator::start()
{
    std::lock_guard<std::mutex> l (lock);
    started = true;

    const auto now = Clock::now();

    for (auto job : timeline)
    {
        // Timeline due times are offsets from the clock's epoch; an event at 500 ms becomes due
        // 500 ms after this call.
        job.due = now + (job.due - Clock::time_point());
        scheduleLocked (job);
    }

    // Emptied, so a second start() without a new scenario plugs nothing again.
    timeline.clear();
    return 1;
}

int Emulator::stop()
{
    {
        std::lock_guard<std::mutex> l (lock);
        started = false;
        // Pending answers are dropped, not delivered.
        jobs.clear();
        quit = true;
    }

    wake.notify_all();
    idle.notify_all();

    if (thread.joinable())
        thread.join();

    std::lock_guard<std::mutex> l (lock);
    // Cleared again so the next scheduled job starts a fresh thread in ensureThreadLocked.
    quit = false;
    threadRunning = false;
    return 1;
}

int Emulator::finalize()
{
    std::lock_guard<std::mutex> l (lock);
    writeRecordFilesLocked();
    transcript.close();
    return 1;
}

int Emulator::enumerate (int* numbers)
{
    std::lock_guard<std::mutex> l (lock);

    if (numbers == nullptr)
        return 0;

    int n = 0;

    // At most HIDGATE_MAX_DEVICES numbers are written; further devices are left out of both the
    // array and the count.
    for (const auto& d : devices)
        if (n < HIDGATE_MAX_DEVICES)
            numbers[n++] = d.number;

    return n;
}

int Emulator::deviceType (int number)
{
    std::lock_guard<std::mutex> l (lock);
    const auto* d = findLocked (number);
    // -1 for a number no attached device has.
    return d != nullptr ? d->type : -1;
}

int Emulator::firmwareVersion (int type, int* version)
{
    std::lock_guard<std::mutex> l (lock);
    // Remembered even when no device of that type is attached; the first attached device of the
    // type answers.
    lastQuery = type;

    for (const auto& d : devices)
    {
        if (d.type == type)
        {
            if (version != nullptr)
                version[0] = d.firmwareVersion;

            return 1;
        }
    }

    return 0;
}

int Emulator::input (int number, unsigned char* buffer, int* length)
{
    std::lock_guard<std::mutex> l (lock);

    if (length == nullptr)
        return 0;

    auto* d = findLocked (number);

    // Every refusal, an empty queue included, sets *length to 0 and returns 0.
    if (d == nullptr || d->input.empty() || buffer == nullptr || *length <= 0)
    {
        *length = 0;
        return 0;
    }

    const auto& report = d->input.front();
    // A caller buffer shorter than the report takes its first *length bytes and the rest goes with
    // the pop: 10 of 64 bytes, then nothing.
    const int n = std::min (*length, (int) report.size());
    std::memcpy (buffer, report.data(), (size_t) n);
    d->input.pop_front();
    *length = n;
    return 1;
}

int Emulator::write (int number, const unsigned char* data, int length)
{
    std::lock_guard<std::mutex> l (lock);
    auto* d = findLocked (number);

    // Reports longer than reportSize are refused; shorter ones are zero-padded because report is
    // value-initialised.
    if (d == nullptr || data == nullptr || length <= 0 || length > (int) reportSize)
        return 0;

    Report report {};
    std::memcpy (report.data(), data, (size_t) length);
    // Counts every accepted report, the replaying device's too; reportsWritten() reads it.
    ++written;
    recordLocked (true, number, report.data());

    // The peer follows the transfer even for a replaying device, for
    // received() and the record files; its answers are then the recorded ones.
    const auto answer = d->peer.answer (report, peers);

    // The record files follow the transfer as it goes, not only at finalize().
    if (answer.recordChanged)
        writeRecordFilesLocked();

    // For the replaying device the peer's answer is discarded.
    if (number == replayDevice)
    {
        replayLocked (report);
        return 1;
    }

    if (answer.kind == Answer::Silence)
        return 1;

    Job job;
    job.kind = answer.kind == Answer::Removal ? Job::Remove : Job::Answer;
    job.deviceNumber = number;
    // The answer's own delay wins; otherwise the current setting, so after setAnswerDelay(2) the
    // reply is due 2 ms after this write.
    job.due = Clock::now() + std::chrono::milliseconds (answer.delayMs.value_or (answerDelayMs));
    job.reply = answer.reply;
    job.gate = answer.gate;
    scheduleLocked (job);
    return 1;
}

void Emulator::replayLocked (const Report& report)
{
    std::string why;
    // A null exchange means no answer to this report; with an empty reason nothing is said,
    // otherwise the report number is kept in received() and two lines go to stderr.
    const auto* exchange = replay.follow (report, why);

    if (exchange == nullptr)
    {
        if (! why.empty())
        {
            peers.record.replayStoppedAt = replay.stoppedAt;
            const auto n = std::to_string (replay.stoppedAt);
            const std::string said = "hidgate emulator: replay of " + replay.file + ": report " + n + " " + why + "\n"
                                   + "hidgate emulator: replay of " + replay.file + ": answering nothing more\n";
            std::fputs (said.c_str(), stderr);
        }

        return;
    }

    for (const auto& answer : exchange->answers)
    {
        Job job;
        job.kind = Job::Answer;
        job.deviceNumber = replayDevice;
        // All answers of one exchange share one due time; scheduleLocked keeps them in recorded
        // order.
        job.due = Clock::now() + std::chrono::milliseconds (answerDelayMs);
        job.reply = answer;
        scheduleLocked (job);
    }

    if (exchange->removal)
    {
        Job job;
        // As long after the report as it was recorded, so that the
        // answers before it can be taken first.
        job.kind = Job::UnplugOne;
        job.deviceNumber = replayDevice;
        // With answerDelayMs 0 and a recorded removalAfterMs of 1.5, the unplug is due 1500 µs
        // after this write.
        job.due = Clock::now() + std::chrono::milliseconds (answerDelayMs)
                + std::chrono::microseconds ((long long) (exchange->removalAfterMs * 1000.0));
        scheduleLocked (job);
    }
}

//==============================================================================
// The answer thread.

void Emulator::scheduleLocked (Job job)
{
    // Stable by due time: answers of one device keep their order.
    auto it = std::upper_bound (jobs.begin(), jobs.end(), job.due,
                                [] (Clock::time_point due, const Job& j) { return due < j.due; });
    jobs.insert (it, job);
    // The thread is started lazily, on the first job after construction or stop().
    ensureThreadLocked();
    wake.notify_all();
}

void Emulator::ensureThreadLocked()
{
    // No thread is started while quit is set, during stop() or destruction; the job then stays
    // queued until a later schedule starts one.
    if (threadRunning || quit)
        return;

    if (thread.joinable())
        thread.join();   // a loop that ended in stop(); it holds no lock now

    threadRunning = true;
    thread = std::thread ([this] { threadLoop(); });
}

void Emulator::threadLoop()
{
    // The lock is held throughout, except inside the waits.
    std::unique_lock<std::mutex> l (lock);

    while (! quit)
    {
        if (jobs.empty())
        {
            // Wakes waitUntilIdle before sleeping until a job or quit comes.
            idle.notify_all();
            wake.wait (l);
            continue;
        }

        const auto due = jobs.front().due;

        if (Clock::now() < due)
        {
            // Returns to the top after waking, since an earlier job or quit may have arrived
            // meanwhile.
            wake.wait_until (l, due);
            continue;
        }

        Job job = jobs.front();
        jobs.pop_front();

        // A job waiting for a file looks again a little later; meanwhile the
        // others go on.
        if (! job.gate.empty() && ! std::ifstream (resolvePath (folder, job.gate)).good())
        {
            // Because the held job goes behind later ones, a gated answer can arrive after answers
            // the device produced later.
            job.due = Clock::now() + gateRecheck;
            jobs.insert (std::upper_bound (jobs.begin(), jobs.end(), job.due,
                                           [] (Clock::time_point t, const Job& j) { return t < j.due; }),
                         job);
            continue;
        }

        runJobLocked (job);

        if (jobs.empty())
            idle.notify_all();
    }
}

void Emulator::runJobLocked (const Job& job)
{
    switch (job.kind)
    {
        case Job::Answer:
            // An answer for a device unplugged since is dropped.
            if (auto* d = findLocked (job.deviceNumber))
            {
                d->input.emplace_back (job.reply.begin(), job.reply.end());
                recordLocked (false, job.deviceNumber, job.reply.data());
                postLocked (inputMessage, job.deviceNumber);
            }
            break;

        case Job::Remove:
        case Job::UnplugOne:
            // A number that is already gone is ignored by unplugLocked.
            unplugLocked (job.deviceNumber);
            break;

        case Job::Plug:
            plugLocked (job.type, job.firmwareVersion);
            break;

        case Job::UnplugAll:
            while (! devices.empty())
                unplugLocked (devices.front().number);
            break;
    }
}

//==============================================================================
// Control.

int Emulator::plug (int type, int version)
{
    std::lock_guard<std::mutex> l (lock);
    // Posts the arrival at once, unlike a scenario plug, which waits in the timeline.
    return plugLocked (type, version);
}

bool Emulator::unplug (int number)
{
    std::lock_guard<std::mutex> l (lock);
    return unplugLocked (number);
}

void Emulator::unplugAll()
{
    std::lock_guard<std::mutex> l (lock);

    while (! devices.empty())
        unplugLocked (devices.front().number);
}

std::vector<int> Emulator::attached()
{
    std::lock_guard<std::mutex> l (lock);
    std::vector<int> numbers;

    for (const auto& d : devices)
        numbers.push_back (d.number);

    return numbers;
}

bool Emulator::injectInput (int number, const std::vector<std::uint8_t>& report)
{
    std::lock_guard<std::mutex> l (lock);
    auto* d = findLocked (number);

    if (d == nullptr)
        return false;

    // Queued as given, any length, while the recorded copy is cut or zero-padded to reportSize: a
    // 3-byte report is recorded as those 3 bytes and zeros.
    d->input.push_back (report);
    Report padded {};
    std::memcpy (padded.data(), report.data(), std::min<size_t> (report.size(), padded.size()));
    recordLocked (false, number, padded.data());
    postLocked (inputMessage, number);
    return true;
}

void Emulator::setAnswerDelay (int ms)
{
    std::lock_guard<std::mutex> l (lock);
    // Negative delays become 0.
    answerDelayMs = std::max (0, ms);
}

void Emulator::setPendingFinishPolls (int count)
{
    std::lock_guard<std::mutex> l (lock);
    // Negative counts become 0.
    peers.pendingPolls = std::max (0, count);
}

void Emulator::addFault (const Fault& fault)
{
    std::lock_guard<std::mutex> l (lock);
    peers.faults.push_back (fault);
}

void Emulator::clearFaults()
{
    std::lock_guard<std::mutex> l (lock);
    peers.faults.clear();
}

Received Emulator::received()
{
    std::lock_guard<std::mutex> l (lock);
    return peers.record;
}

void Emulator::clearReceived()
{
    std::lock_guard<std::mutex> l (lock);
    // Clears what was received, the opened segments and the write count; pending polls and faults
    // stay.
    peers.record = Received();
    std::fill (std::begin (peers.segmentOpened), std::end (peers.segmentOpened), false);
    written = 0;
}

int Emulator::reportsWritten()
{
    std::lock_guard<std::mutex> l (lock);
    return written;
}

int Emulator::lastFirmwareQuery()
{
    std::lock_guard<std::mutex> l (lock);
    return lastQuery;
}

bool Emulator::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> l (lock);
    // True when the queue empties before the timeout; an already empty queue returns at once.
    // Timeline jobs not yet started are not counted.
    return idle.wait_for (l, std::chrono::milliseconds (timeoutMs), [this] { return jobs.empty(); });
}

void Emulator::reset()
{
    std::lock_guard<std::mutex> l (lock);
    resetLocked();
}

//==============================================================================
// Scenario files, for runs of the real program: read by ScenarioParser,
// applied here whole, and the record files they ask for.

void Emulator::loadScenarioFile()
{
    const auto here = executableFolder();

    {
        // The answer thread reads it too, when it looks for a file.
        std::lock_guard<std::mutex> l (lock);
        folder = here;
    }

    // A missing file is not an error: the defaults stay.
    std::ifstream in (here + "/" + scenarioFileName);

    if (! in)
        return;

    std::stringstream text;
    text << in.rdbuf();
    std::string error;

    // A parse error applies nothing of the scenario.
    if (! applyScenario (text.str(), &error))
    {
        // A stand-in device has nowhere else to say it; the program stays silent.
        std::fprintf (stderr, "hidgate emulator: %s: %s\n", scenarioFileName, error.c_str());
    }
}

// A scenario is read whole before any of it is applied, and applied under
// one hold of the lock, so the answer thread never sees half of it.
bool Emulator::applyScenario (const std::string& text, std::string* error)
{
    Scenario s;

    // scenarioFolder takes the lock itself, so it is called before this function locks.
    if (! parseScenario (text, scenarioFolder(), s, error))
        return false;

    std::lock_guard<std::mutex> l (lock);

    // The transcript first, so that it names the devices that follow.
    useScenarioFilesLocked (s.files);
    useScenarioDevicesLocked (s);
    useScenarioSettingsLocked (s);
    addToTimelineLocked (s.events);
    // The replay comes last, so its device is numbered after the scenario's: with two listed
    // devices it is number 3.
    startReplayLocked (s);
    return true;
}

std::string Emulator::scenarioFolder()
{
    std::lock_guard<std::mutex> l (lock);
    return folder;
}

void Emulator::useScenarioFilesLocked (const ScenarioFiles& scenarioFiles)
{
    files = scenarioFiles;
    // An empty transcript name gives an empty path.
    transcript.setFile (files.transcriptFile.empty() ? std::filesystem::path()
                                                     : std::filesystem::u8path (resolvePath (folder, files.transcriptFile)));
}

// Devices named in the scenario, or none at all, replace the attached ones
// (so does a replay, whose device is added after them); otherwise the
// attached ones stay and the transcript names them.
void Emulator::useScenarioDevicesLocked (const Scenario& s)
{
    if (s.noDevices || ! s.devices.empty() || ! s.files.replayFile.empty())
    {
        devices.clear();
        nextNumber = 1;

        for (const auto& d : s.devices)
            addDeviceLocked (d.type, d.version);
    }
    else
    {
        for (const auto& d : devices)
            transcript.device ({ d.number, d.type, d.firmwareVersion, {}, {} });
    }
}

void Emulator::useScenarioSettingsLocked (const Scenario& s)
{
    // A negative value leaves the current setting.
    if (s.answerDelayMs >= 0)
        answerDelayMs = s.answerDelayMs;

    if (s.pendingPolls >= 0)
        peers.pendingPolls = s.pendingPolls;

    // Faults add to those already set; clearFaults() removes them.
    peers.faults.insert (peers.faults.end(), s.faults.begin(), s.faults.end());
}

// The plugs and unplugs wait in the timeline until HID_Start, which counts
// their times from then.
void Emulator::addToTimelineLocked (const std::vector<ScenarioEvent>& events)
{
    for (const auto& e : events)
    {
        Job job;
        job.kind = e.kind == ScenarioEvent::Plug      ? Job::Plug
                 : e.kind == ScenarioEvent::UnplugOne ? Job::UnplugOne
                                                      : Job::UnplugAll;
        job.due = Clock::time_point() + std::chrono::milliseconds (e.atMs);
        // whenFile becomes the job's gate, checked by the answer thread.
        job.gate = e.whenFile;
        job.deviceNumber = e.deviceNumber;
        job.type = e.type;
        job.firmwareVersion = e.firmwareVersion;
        timeline.push_back (job);
    }
}

// Any earlier replay ends; a scenario that names one attaches the recorded
// device to play it.
void Emulator::startReplayLocked (Scenario& s)
{
    replay = Replay();
    replayDevice = 0;

    if (s.files.replayFile.empty())
        return;

    replay = std::move (s.replay);
    replayDevice = addDeviceLocked (replay.type, replay.firmwareVersion);

    // Input the device sent before it was asked anything comes right after the start.
    for (const auto& r : replay.unasked)
    {
        Job job;
        job.kind = Job::Answer;
        job.deviceNumber = replayDevice;
        job.reply = r;
        // They go through the timeline, so start() schedules them with the other events.
        timeline.push_back (job);
    }
}

void Emulator::writeRecordFilesLocked()
{
    if (! files.segmentPrefix.empty())
    {
        // One file per opened segment, numbered from 1: prefix "seg" gives seg1.bin for the first,
        // rewritten whole each time.
        for (int i = 0; i < segmentCount; ++i)
        {
            if (! peers.segmentOpened[i])
                continue;

            std::ofstream out (resolvePath (folder, files.segmentPrefix + std::to_string (i + 1) + ".bin"),
                               std::ios::out | std::ios::binary | std::ios::trunc);
            out.write ((const char*) peers.record.segmentData[i].data(), (std::streamsize) peers.record.segmentData[i].size());
        }
    }

    // Written only once the start report has arrived.
    if (! files.startFile.empty() && peers.record.start.received)
    {
        std::ofstream out (resolvePath (folder, files.startFile), std::ios::out | std::ios::trunc);
        out << "version " << peers.record.start.version << "\n"
            << "size " << peers.record.start.size << "\n";

        for (const auto& e : peers.record.start.segments)
            out << "segment " << e.number << " enabled " << (e.enabled ? 1 : 0)
                << " length " << e.length << " checksum " << e.checksum << "\n";

        out << "finish_polls " << peers.record.finishPolls << "\n"
            << "finished " << (peers.record.finished ? 1 : 0) << "\n";

        // Verification lines only for segments that were opened.
        for (int i = 0; i < segmentCount; ++i)
            if (peers.segmentOpened[i])
                out << "verified " << (i + 1) << ' ' << (peers.record.segmentVerified[i] ? 1 : 0) << "\n";
    }
}
}
