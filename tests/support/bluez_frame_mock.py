#!/usr/bin/python3
"""Drives python3-dbusmock's bluez5 template as a picture frame for the QtBluetooth tests.

Run with Debian's /usr/bin/python3 (it has dbus-python) and DBUS_SYSTEM_BUS_ADDRESS pointing at
the private bus where `python3 -m dbusmock --system --template bluez5` runs.

Commands (one per invocation):
  wait                 waits until the mock owns org.bluez
  adapter              adds the adapter hci0
  adapter-off          switches hci0 off
  frames               adds two frames: FRAME (frame service, named) and MFG_ONLY (manufacturer
                       entry only, no name), and one unrelated device
  notify HEX           sends HEX as a notification of the frame's 0xFFF1
  drop                 the frame drops the link
  refuse-writes on|off [commands|wake] [SECONDS]
                       BlueZ refuses (or accepts again) every write to 0xFFF2 and 0xF001 (or
                       to one of them), as it does for a link that is going or a peripheral that
                       rejects the write; the refusal comes SECONDS after the call (0 default)
  greeting full|bare   "getInfo" is answered with the greeting of a frame on WiFi (the default)
                       or of one on no network, which reports no address
  calls PATH METHOD    prints each logged call of METHOD on PATH: its first argument as hex and,
                       for a write, the write type
  write-times PATH     prints the time (seconds since the epoch) each write to PATH arrived
"""

import sys
import time

import dbus

BUS_NAME = 'org.bluez'
MOCK_IFACE = 'org.freedesktop.DBus.Mock'
BLUEZ_MOCK_IFACE = 'org.bluez.Mock'
DEVICE_IFACE = 'org.bluez.Device1'
ADAPTER_IFACE = 'org.bluez.Adapter1'
SERVICE_IFACE = 'org.bluez.GattService1'
CHAR_IFACE = 'org.bluez.GattCharacteristic1'
DESC_IFACE = 'org.bluez.GattDescriptor1'

ADAPTER = '/org/bluez/hci0'
FRAME_MAC = 'A1:B2:C3:D4:E5:F6'
MFG_ONLY_MAC = 'A1:B2:C3:D4:E5:F7'
OTHER_MAC = '0A:0B:0C:0D:0E:0F'
FRAME = ADAPTER + '/dev_' + FRAME_MAC.replace(':', '_')
MFG_ONLY = ADAPTER + '/dev_' + MFG_ONLY_MAC.replace(':', '_')
MAIN_SERVICE = FRAME + '/service0010'
NOTIFY_CHAR = MAIN_SERVICE + '/char0011'
WRITE_CHAR = MAIN_SERVICE + '/char0014'
WAKE_SERVICE = FRAME + '/service0020'
WAKE_CHAR = WAKE_SERVICE + '/char0021'

GREETING = b'{"msg":"greet","data":{"ssid":"Home","sip":"127.0.0.1:8123","rssi":-48,"w":800,"h":480}}'
# A frame on no network: it reports no address.
BARE_GREETING = b'{"msg":"greet","data":{"ssid":"","rssi":0,"w":800,"h":480}}'

TEST_IFACE = 'org.quillora.Test'
# The frame's writable characteristics: every write is timed; a refusal (after its delay) raises
# as BlueZ does; "getInfo" on 0xFFF2 is answered with the configured greeting on 0xFFF1. The
# configuration lives on the mock object, set through Configure.
WRITE = ("self.write_times = getattr(self, 'write_times', []) + [time.time()]\n"
         "if getattr(self, 'refuse', False):\n"
         "    time.sleep(getattr(self, 'refuse_delay', 0.0))\n"
         "    raise dbus.exceptions.DBusException('Operation failed with ATT error: 0x0e',"
         " name='org.bluez.Error.Failed')\n"
         "if bytes(args[0]).startswith(b'{\"cmd\":\"getInfo\"}'):\n"
         "    objects['%s'].UpdateProperties('org.bluez.GattCharacteristic1',"
         " {'Value': self.greeting})" % NOTIFY_CHAR)
CONFIGURE = "setattr(self, str(args[0]), args[1])"
WRITE_TIMES = "ret = dbus.Array(getattr(self, 'write_times', []), signature='d')"


def uuid16(value):
    return '0000%04x-0000-1000-8000-00805f9b34fb' % value


def bus():
    return dbus.SystemBus()


def mock(path):
    return dbus.Interface(bus().get_object(BUS_NAME, path), MOCK_IFACE)


def test_iface(path):
    return dbus.Interface(bus().get_object(BUS_NAME, path), TEST_IFACE)


def wait():
    deadline = time.time() + 20
    while time.time() < deadline:
        try:
            if bus().name_has_owner(BUS_NAME):
                return
        except dbus.exceptions.DBusException:
            pass
        time.sleep(0.05)
    sys.exit('org.bluez did not appear on the bus')


def adapter():
    dbus.Interface(bus().get_object(BUS_NAME, '/'), BLUEZ_MOCK_IFACE).AddAdapter('hci0', 'test host')


def adapter_off():
    mock(ADAPTER).UpdateProperties(ADAPTER_IFACE, dbus.Dictionary(
        {'Powered': dbus.Boolean(False)}, signature='sv'))


def add_device(mac, alias, rssi, uuids, manufacturer):
    path = dbus.Interface(bus().get_object(BUS_NAME, '/'), BLUEZ_MOCK_IFACE).AddDevice(
        'hci0', mac, alias)
    # Properties.Set, one at a time: the mock's UpdateProperties cannot wrap a dictionary.
    props = dbus.Interface(bus().get_object(BUS_NAME, path), dbus.PROPERTIES_IFACE)
    props.Set(DEVICE_IFACE, 'RSSI', dbus.Int16(rssi))
    if uuids:
        props.Set(DEVICE_IFACE, 'UUIDs', dbus.Array(uuids, signature='s'))
    if manufacturer:
        props.Set(DEVICE_IFACE, 'ManufacturerData', dbus.Dictionary(
            {dbus.UInt16(k): dbus.Array(v, signature='y', variant_level=1)
             for k, v in manufacturer.items()}, signature='qv'))
    return path


def add_gatt_object(path, iface, props, methods):
    mock('/').AddObject(path, iface, dbus.Dictionary(props, signature='sv'),
                        dbus.Array(methods, signature='(ssss)'))


def frames():
    add_device(FRAME_MAC, 'Kitchen', -58, [uuid16(0xFFF0)], {0x1ADF: [1, 2]})
    # BlueZ gives a device without a name its address, with dashes, as alias.
    add_device(MFG_ONLY_MAC, MFG_ONLY_MAC.replace(':', '-'), -71, [], {0x013F: [3]})
    add_device(OTHER_MAC, 'Headphones', -40, [uuid16(0x110B)], {0x004C: [9]})

    # The link: Qt waits for ServicesResolved as well as Connected.
    frame = mock(FRAME)
    frame.AddMethod(DEVICE_IFACE, 'Connect', '', '',
                    "self.UpdateProperties('org.bluez.Device1', {'Connected': dbus.Boolean(True),"
                    " 'ServicesResolved': dbus.Boolean(True)})")
    frame.AddMethod(DEVICE_IFACE, 'Disconnect', '', '',
                    "self.UpdateProperties('org.bluez.Device1', {'ServicesResolved': dbus.Boolean(False),"
                    " 'Connected': dbus.Boolean(False)})")

    char_methods = [
        ('ReadValue', 'a{sv}', 'ay', "ret = self.Get('org.bluez.GattCharacteristic1', 'Value')"),
        ('WriteValue', 'aya{sv}', '', ''),
        ('StartNotify', '', '',
         "self.UpdateProperties('org.bluez.GattCharacteristic1', {'Notifying': dbus.Boolean(True)})"),
        ('StopNotify', '', '',
         "self.UpdateProperties('org.bluez.GattCharacteristic1', {'Notifying': dbus.Boolean(False)})"),
    ]
    write_methods = [m if m[0] != 'WriteValue' else ('WriteValue', 'aya{sv}', '', WRITE)
                     for m in char_methods]

    def service(path, uuid, handle):
        add_gatt_object(path, SERVICE_IFACE, {
            'UUID': dbus.String(uuid), 'Primary': dbus.Boolean(True),
            'Device': dbus.ObjectPath(FRAME), 'Handle': dbus.UInt16(handle),
            'Includes': dbus.Array([], signature='o')}, [])

    def characteristic(path, service_path, uuid, flags, handle, methods):
        add_gatt_object(path, CHAR_IFACE, {
            'UUID': dbus.String(uuid), 'Service': dbus.ObjectPath(service_path),
            'Value': dbus.Array([], signature='y'), 'Notifying': dbus.Boolean(False),
            'Flags': dbus.Array(flags, signature='s'), 'Handle': dbus.UInt16(handle)}, methods)

    service(MAIN_SERVICE, uuid16(0xFFF0), 0x10)
    characteristic(NOTIFY_CHAR, MAIN_SERVICE, uuid16(0xFFF1), ['notify'], 0x11, char_methods)
    add_gatt_object(NOTIFY_CHAR + '/desc0013', DESC_IFACE, {
        'UUID': dbus.String(uuid16(0x2902)), 'Characteristic': dbus.ObjectPath(NOTIFY_CHAR),
        'Value': dbus.Array([0, 0], signature='y'), 'Flags': dbus.Array(['read', 'write'], signature='s'),
        'Handle': dbus.UInt16(0x13)}, [
        ('ReadValue', 'a{sv}', 'ay', "ret = self.Get('org.bluez.GattDescriptor1', 'Value')"),
        ('WriteValue', 'aya{sv}', '', '')])
    characteristic(WRITE_CHAR, MAIN_SERVICE, uuid16(0xFFF2), ['write-without-response', 'write'],
                   0x14, write_methods)
    service(WAKE_SERVICE, uuid16(0xF000), 0x20)
    characteristic(WAKE_CHAR, WAKE_SERVICE, uuid16(0xF001), ['write-without-response'], 0x21,
                   write_methods)
    for path in (WRITE_CHAR, WAKE_CHAR):
        mock(path).AddMethod(TEST_IFACE, 'Configure', 'sv', '', CONFIGURE)
        mock(path).AddMethod(TEST_IFACE, 'WriteTimes', '', 'ad', WRITE_TIMES)
    test_iface(WRITE_CHAR).Configure('greeting', dbus.Array(list(GREETING), signature='y'))


def notify(hexbytes):
    value = bytes.fromhex(hexbytes)
    mock(NOTIFY_CHAR).UpdateProperties(CHAR_IFACE, dbus.Dictionary(
        {'Value': dbus.Array(list(value), signature='y')}, signature='sv'))


def drop():
    mock(FRAME).UpdateProperties(DEVICE_IFACE, dbus.Dictionary(
        {'ServicesResolved': dbus.Boolean(False), 'Connected': dbus.Boolean(False)}, signature='sv'))


def refuse_writes(on, which, delay):
    # The refused write is still logged by the mock, so tests see it was attempted.
    paths = {'commands': [WRITE_CHAR], 'wake': [WAKE_CHAR]}.get(which, [WRITE_CHAR, WAKE_CHAR])
    for path in paths:
        test_iface(path).Configure('refuse', dbus.Boolean(on))
        test_iface(path).Configure('refuse_delay', dbus.Double(delay))


def greeting(kind):
    test_iface(WRITE_CHAR).Configure('greeting', dbus.Array(
        list(GREETING if kind == 'full' else BARE_GREETING), signature='y'))


def write_times(path):
    for moment in test_iface(path).WriteTimes():
        print('%.6f' % moment)


def calls(path, method):
    for _, args in mock(path).GetMethodCalls(method):
        if not args:
            print('-')
            continue
        # A write's options tell a write without response ("command") from a request.
        kind = dict(args[1]).get('type', '') if len(args) > 1 else ''
        print((bytes(args[0]).hex() + ' ' + str(kind)).strip())


def main(argv):
    command = argv[1] if len(argv) > 1 else ''
    if command == 'wait':
        wait()
    elif command == 'adapter':
        adapter()
    elif command == 'adapter-off':
        adapter_off()
    elif command == 'frames':
        frames()
    elif command == 'notify':
        notify(argv[2])
    elif command == 'drop':
        drop()
    elif command == 'refuse-writes':
        refuse_writes(argv[2] == 'on', argv[3] if len(argv) > 3 else 'all',
                      float(argv[4]) if len(argv) > 4 else 0.0)
    elif command == 'greeting':
        greeting(argv[2])
    elif command == 'write-times':
        write_times(argv[2])
    elif command == 'calls':
        calls(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
