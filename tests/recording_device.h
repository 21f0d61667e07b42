#pragma once
// A device for the seam that logs every register access in order and answers
// status reads from a script (then from a default value).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "link/printer_port.h"
#include "platform/device.h"

struct Access {
    char kind;  // 'W' or 'R'
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const Access& o) const { return kind == o.kind && port == o.port && value == o.value; }
};

class RecordingDevice : public PortDevice {
public:
    std::vector<Access> log;
    std::vector<std::uint8_t> status_script;
    std::uint8_t status_default = 0xff;
    std::uint16_t table[5] = {0, 0x378, 0x278, 0x3bc, 0};

    void write(std::uint16_t port, std::uint8_t value) override { log.push_back({'W', port, value}); }
    std::uint8_t read(std::uint16_t port) override
    {
        std::uint8_t v = next_ < status_script.size() ? status_script[next_++] : status_default;
        log.push_back({'R', port, v});
        return v;
    }
    std::uint16_t lpt_base(int n) override { return n >= 1 && n <= 4 ? table[n] : 0; }

    // The values written, in order.
    std::vector<std::uint8_t> writes() const
    {
        std::vector<std::uint8_t> w;
        for (const Access& a : log)
            if (a.kind == 'W')
                w.push_back(a.value);
        return w;
    }
    std::size_t reads() const { return log.size() - writes().size(); }
    // Forgets the log and starts the status script again.
    void clear()
    {
        log.clear();
        next_ = 0;
    }

private:
    std::size_t next_ = 0;
};

// The link on LPT1 with a recording device attached, its log empty.
class LinkTest : public ::testing::Test {
protected:
    RecordingDevice dev;
    void SetUp() override
    {
        reset_settings();
        reset_link();
        attach_device(&dev);
        ASSERT_EQ(init_printer_port(1), 1);
        dev.clear();
    }
    void TearDown() override
    {
        attach_device(nullptr);
        reset_settings();
    }
};
