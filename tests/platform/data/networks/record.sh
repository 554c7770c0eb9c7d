#!/usr/bin/env bash
# Records what the kernel answers for each network below, made in a network namespace of its own
# (needs root): <name>.addresses.json from `ip -j -d address show`, <name>.routes.json from
# `ip -j -4 route show table all`, one interface or route per line.
#
# The LANs are veth pairs whose other end lies in a second namespace, as a switch would be. The names
# of real hardware (enp*, wl*) lose their "veth" details, since a network card's driver reports none.
# This kernel has no WireGuard, so wg0 is a tun device recorded with WireGuard's kind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# A LAN interface: lan NAME ADDRESS/PREFIX|"" [GATEWAY METRIC]
lan() {
  ip link add "$1" type veth peer name "$1-sw"
  ip link set "$1-sw" netns "$switch"
  nsenter -t "$switch" -n ip link set "$1-sw" up
  ip link set "$1" up
  if [[ -n $2 ]]; then ip addr add "$2" dev "$1"; fi
  if [[ $# -gt 2 ]]; then ip route add default via "$3" dev "$1" metric "$4"; fi
}
# A VPN's tun device: tunnel NAME ADDRESS/PREFIX
tunnel() {
  ip tuntap add dev "$1" mode tun
  ip link set "$1" up
  ip addr add "$2" dev "$1"
}
# A bridge for containers or machines: bridge NAME ADDRESS/PREFIX PORT-KIND
bridge() {
  ip link add "$1" type bridge
  if [[ $3 == veth ]]; then
    ip link add "$1-c0" type veth peer name "$1-c0p"
    ip link set "$1-c0p" netns "$switch"
  else
    ip tuntap add dev "$1-c0" mode tap
  fi
  ip link set "$1-c0" master "$1"
  ip link set "$1-c0" up
  ip link set "$1" up
  ip addr add "$2" dev "$1"
}

network() {
  case $1 in
  lan-and-full-tunnel)
    lan enp3s0 192.168.1.20/24 192.168.1.1 100
    tunnel tun0 10.8.0.5/24; ip route add default dev tun0 metric 50 ;;
  tunnel-alone)
    tunnel tun0 10.8.0.5/24; ip route add default dev tun0 metric 50 ;;
  lan-docker-tailscale)
    lan enp3s0 192.168.1.20/24 192.168.1.1 100
    bridge docker0 172.17.0.1/16 veth
    tunnel tailscale0 100.101.102.103/32; ip route add 100.64.0.0/10 dev tailscale0 table 52 ;;
  two-lans)
    lan enp3s0 192.168.50.2/24
    lan enp4s0 10.1.2.3/24 10.1.2.1 100 ;;
  loopback-only) ;;
  wifi-and-full-tunnel)
    lan wlp2s0 192.168.1.20/24 192.168.1.1 600
    tunnel tun0 10.8.0.5/24; ip route add default dev tun0 metric 50 ;;
  wifi-and-libvirt)
    lan wlan0 192.168.0.34/24 192.168.0.1 600
    bridge virbr0 192.168.122.1/24 tap ;;
  wireguard-full-tunnel)
    lan enp3s0 192.168.1.20/24 192.168.1.1 100
    tunnel wg0 10.66.66.2/32; ip route add default dev wg0 table 51820 ;;
  link-local-only)
    lan enp3s0 169.254.23.5/16 ;;
  bridged-lan-and-full-tunnel)
    ip link add br0 type bridge
    lan enp3s0 ""
    ip link set enp3s0 master br0; ip link set br0 up
    ip addr add 192.168.1.20/24 dev br0; ip route add default via 192.168.1.1 dev br0 metric 100
    tunnel tun0 10.8.0.5/24; ip route add default dev tun0 metric 50 ;;
  esac
}

one_per_line() { jq -c '.[]' | sed '1s/^/[/; $!s/$/,/; $s/$/]/'; }

hardware='test("^(enp|wl)")'
record() {
  ip link set lo up
  network "$1"
  ip -j -d address show | jq "map(if (.ifname | $hardware) then del(.linkinfo, .link_netnsid) else . end
                                 | if .ifname == \"wg0\" then .linkinfo = {info_kind: \"wireguard\"} else . end)" |
    one_per_line >"$here/$1.addresses.json"
  ip -j -4 route show table all | one_per_line >"$here/$1.routes.json"
}

if [[ ${1:-} == --inside ]]; then
  switch=$3
  record "$2"
  exit
fi
for name in lan-and-full-tunnel tunnel-alone lan-docker-tailscale two-lans loopback-only wifi-and-full-tunnel \
            wifi-and-libvirt wireguard-full-tunnel link-local-only bridged-lan-and-full-tunnel; do
  unshare -n sleep 30 & switch=$!
  sleep 0.2 # the switch's namespace exists once unshare has run
  unshare -n "$0" --inside "$name" "$switch"
  kill "$switch"
done
