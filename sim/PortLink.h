// The COM<n> entry in the ports directory that points the program at the
// simulator's device. An entry left behind by a simulator that died (a link to
// a pseudo-terminal or to nothing) is replaced; anything else (a technician's
// own adapter link) is left alone and reported.
#pragma once

#include <QString>

namespace kx {

class PortLink {
public:
    PortLink() = default;
    ~PortLink() { remove(); }
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    bool create(const QString& dir, int com, const QString& device, QString* error);
    // Removes the link if it still points at our device.
    void remove();
    QString path() const { return m_path; }

private:
    QString m_path;
    QString m_device;
};

}  // namespace kx
