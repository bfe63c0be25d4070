/*
 * An in-memory hidapi backend for tests: each device path maps to a Node holding its info, flags,
 * queued input, written reports and open-handle count. Tests attach, detach and alter nodes, and
 * the Core under test enumerates, opens, writes and reads through the Backend overrides. One mutex
 * guards all of it, and a condition variable wakes a blocked read when write or with() changes a
 * node. A handle is the Node's address; nodes are never erased and std::map keeps element
 * addresses stable, so a handle stays usable after its path is detached.
 */
#pragma once

// hidapi as the hidapi hidgate's Core sees it (the Backend seam), with devices
// a test attaches, detaches, feeds with input or puts a controller behind.

#include "Backend.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class FakeHidapi final : public hidgate_hidapi::Backend
{
public:
    using DeviceInfo = hidgate_hidapi::DeviceInfo;

    // The whole state of one device path; the handle open() returns points at it.
    struct Node
    {
        DeviceInfo info;
        bool refuseOpen = false;
        bool broken = false;   // reads fail
        bool echo = false;     // every write comes back as input
        // A device behind the node: given each report written (report ID
        // first), it adds its answers to the input.
        std::function<void (const std::vector<std::uint8_t>&, std::deque<std::vector<std::uint8_t>>&)> controller;
        // Reports that read() hands out, front first, one whole report per call.
        std::deque<std::vector<std::uint8_t>> input;
        // Every report written, as given, report ID byte first.
        std::vector<std::vector<std::uint8_t>> written;
        // Raised by open and lowered by close; the fixture expects zero in total at teardown.
        int openHandles = 0;
    };

    // Replaces only the info, so a re-attached node keeps its queue, flags and handle count;
    // broken stays set from a detach until the next open clears it.
    void attach (const std::string& path, std::uint16_t vid, std::uint16_t pid, std::uint16_t release)
    {
        std::lock_guard<std::mutex> l (lock);
        nodes[path].info = { path, vid, pid, release };
        present[path] = true;
    }

    void attach (const DeviceInfo& info)
    {
        std::lock_guard<std::mutex> l (lock);
        nodes[info.path].info = info;
        present[info.path] = true;
    }

    // The node stays in the map, so old handles remain valid, but reads through them now return
    // -1.
    void detach (const std::string& path)
    {
        std::lock_guard<std::mutex> l (lock);
        present[path] = false;
        nodes[path].broken = true;   // as hidraw does once the node is gone
    }

    // Creates the node if the path is unknown. The notify comes after the lock is released, so a
    // read waiting on input or broken rechecks its condition.
    template <typename Fn>
    void with (const std::string& path, Fn&& fn)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            fn (nodes[path]);
        }
        changed.notify_all();
    }

    int totalOpenHandles()
    {
        std::lock_guard<std::mutex> l (lock);
        int n = 0;
        for (auto& [path, node] : nodes)
            n += node.openHandles;
        return n;
    }

    int init() override { return 0; }
    void exit() override {}

    // Detached nodes remain in the map but are left out of the list.
    std::vector<DeviceInfo> enumerate() override
    {
        std::lock_guard<std::mutex> l (lock);
        std::vector<DeviceInfo> list;
        for (auto& [path, node] : nodes)
            if (present[path])
                list.push_back (node.info);
        return list;
    }

    // Null for an unknown, detached or refusing path. Clearing broken lets a path that failed
    // reads be opened again as if new.
    Handle open (const std::string& path) override
    {
        std::lock_guard<std::mutex> l (lock);
        auto it = nodes.find (path);
        if (it == nodes.end() || ! present[path] || it->second.refuseOpen)
            return nullptr;
        it->second.broken = false;
        ++it->second.openHandles;
        return &it->second;
    }

    void close (Handle h) override
    {
        std::lock_guard<std::mutex> l (lock);
        --static_cast<Node*> (h)->openHandles;
    }

    int write (Handle h, const std::uint8_t* data, std::size_t length) override
    {
        std::lock_guard<std::mutex> l (lock);
        auto* node = static_cast<Node*> (h);
        node->written.emplace_back (data, data + length);
        if (node->echo)
            node->input.emplace_back (data + 1, data + length);
        if (node->controller)
            node->controller (node->written.back(), node->input);
        changed.notify_all();
        return (int) length;
    }

    // Waits up to timeoutMs for input or breakage. Broken wins over queued input (-1); a timeout
    // gives 0; otherwise the front report is copied and cut to fit, so a 64-byte report read into
    // 10 bytes returns 10.
    int read (Handle h, std::uint8_t* data, std::size_t length, int timeoutMs) override
    {
        std::unique_lock<std::mutex> l (lock);
        auto* node = static_cast<Node*> (h);
        changed.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return node->broken || ! node->input.empty(); });
        if (node->broken)
            return -1;
        if (node->input.empty())
            return 0;
        const auto report = node->input.front();
        node->input.pop_front();
        const size_t n = std::min (length, report.size());
        std::copy (report.begin(), report.begin() + (long) n, data);
        return (int) n;
    }

private:
    // Guards nodes, present and every field of every Node.
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, Node> nodes;
    // Kept apart from nodes, so a detach can hide a path from enumerate and open without erasing
    // the Node a handle points at.
    std::map<std::string, bool> present;
};
