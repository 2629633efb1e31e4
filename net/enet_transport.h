// ENet on a thread of its own, so that a slow draw or a dragged window never
// times a link out. The caller queues packets and takes events; the thread
// sleeps until a datagram comes, the caller queues something or ENet's next
// timer is due (a resend, a ping, a timeout), and does the host's relay of
// commands as each packet arrives. Channel 0 is reliable and ordered,
// channel 1 unreliable with ENet's unreliable throttle turned off (it never
// drops a packet of ours to make room); on a link whose far end saw
// datagrams lost, every packet on it goes twice, in two datagrams a pass
// apart, so that one datagram lost costs a millisecond. Datagrams that
// start with a prefix the caller keeps (its coordinator's) are taken aside
// before ENet reads them, and others of the caller's are sent from the same
// socket. Arrivals are stamped on net_now_ms(). ENet 1.3 speaks IPv4 only;
// names are looked up for IPv4 addresses alone.
#pragma once
#include <memory>

#include "net/transport.h"

class EnetTransport final : public NetTransport {
public:
    EnetTransport();
    // Closes every link at once and stops the thread.
    ~EnetTransport() override;
    EnetTransport(const EnetTransport &) = delete;
    EnetTransport &operator=(const EnetTransport &) = delete;

    // Starts the thread once listening; false also when ENet cannot start.
    bool listen(const std::string &address, uint16_t port, int links, const NetAnswer &answer,
                std::string &reason) override;
    // Starts the thread with the one link.
    bool connect(const std::string &address, std::string &reason) override;
    uint16_t port() const override { return port_; }

    void send(int link, uint8_t channel, std::vector<uint8_t> bytes) override;
    void send_together(int link, uint8_t channel,
                       std::vector<std::vector<uint8_t>> packets) override;
    void send_twice(int link) override;
    bool sends_twice(int link) const override;
    void close(int link, uint32_t data = 0) override;
    // Then stops the thread.
    void close_all(uint32_t wait_ms) override;
    void set_answer(const NetAnswer &answer) override;
    // A socket of its own on port, shared, read on the thread.
    bool answer_queries(uint16_t port, std::string &reason) override;
    void set_relay(uint32_t round, const std::vector<RelayLink> &links, uint32_t until) override;
    uint32_t stop_relay(uint8_t machine) override;

    bool poll(NetEvent &event) override;
    // A socket for one link and the thread; connect() then links from it.
    bool open(std::string &reason) override;
    void keep_datagrams(const std::vector<uint8_t> &prefix) override;
    void send_datagram(const NetDatagram &datagram) override;
    bool take_datagram(NetDatagram &datagram) override;
    bool link_address(int link, uint32_t &ipv4, uint16_t &port) const override;
    int wake_fd() const override;
    // ENet's own figures of the link.
    NetLinkFigures figures(int link) const override;
    uint32_t throttle(int link) const override;
    // The passes the thread has made (each one wake-up of it): for the
    // tests and the measures of its sleep.
    uint64_t passes() const;

    struct State;

private:
    bool start(std::string &reason);
    // The host of a joiner's one link, its socket on a port the system picks.
    bool make_joiner_socket(std::string &reason);
    std::unique_ptr<State> state_;
    uint16_t port_;
    bool opened_ = false; // open() made the socket; no link yet
};
