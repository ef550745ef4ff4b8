#include "devicelink/connection.h"

#include "devicelink/device_run.h"
#include "devicelink/frame_transfer.h"
#include "devicelink/link_state.h"
#include "serial/sio_port.h"

namespace devicelink {
namespace {

// The connection lives on the UI thread, as every exchange does.
uint64_t g_numbers = 0;
TConnection g_current;
// The port it was opened on and that port's count of opens then: a port
// closed behind the connection's back (by whatever code) ends it.
const serial::TSioComPort* g_port = nullptr;
uint32_t g_open_count = 0;
// What the current connection may continue until its device has named itself.
TConnection g_replaced;

void End() {
  g_current = {};
  g_replaced = {};
  g_port = nullptr;
}

bool Live() {
  if (g_current.Empty()) return false;
  const serial::TSioComPort* port = ComPort();
  return DeviceOnline && port != nullptr && port == g_port && port->Open() &&
         port->OpenCount() == g_open_count;
}

}  // namespace

TConnection CurrentConnection() {
  if (!Live()) {
    // Offline with the port still open (a device whose password is in force,
    // a connect that failed half way): no connection, and none comes back.
    End();
    return {};
  }
  return g_current;
}

void ConnectionOpened(const serial::TSioComPort& port, const TConnection& replaced) {
  End();
  g_current.number = ++g_numbers;
  g_current.com_number = port.ComNumber();
  g_port = &port;
  g_open_count = port.OpenCount();
  if (!replaced.Empty() && replaced.com_number == g_current.com_number) g_replaced = replaced;
}

bool ConnectionIdentified(const TDeviceName& device) {
  if (!Live()) return false;
  g_current.device = device;
  const TConnection replaced = g_replaced;
  g_replaced = {};
  if (replaced.Empty() || !device.Known() || replaced.device != device) return false;
  RebindRuns(g_current.number, replaced.number);
  g_current.number = replaced.number;
  return true;
}

void ConnectionEnded() {
  End();
}

}  // namespace devicelink
