"""A real multicast DNS responder beside the scan: python3-zeroconf on 127.0.0.1.

Prints "ready" once its socket is bound, registers a test device's service when
a line arrives on stdin, prints "registered", and ends when stdin closes.
"""
import socket
import sys

try:
    from zeroconf import ServiceInfo, Zeroconf
except ImportError as error:
    print("python3-zeroconf is missing (apt-get install python3-zeroconf): %s" % error, file=sys.stderr)
    sys.exit(3)

zc = Zeroconf(interfaces=["127.0.0.1"])
print("ready", flush=True)
sys.stdin.readline()
info = ServiceInfo(
    "_googlecast._tcp.local.",
    "Bench vantoro_test._googlecast._tcp.local.",
    addresses=[socket.inet_aton("127.0.0.1")],
    port=8009,
    properties={"md": "Bench"},
    server="vantoro-bench.local.",
)
zc.register_service(info)
print("registered", flush=True)
sys.stdin.read()
zc.close()
