#!/bin/busybox sh
# The guest's first process. It loads the drivers, mounts the host's file
# system read-only over 9p with a tmpfs on top (an overlay, so the guest can
# write without touching the host), mounts the read-write share for the run's
# evidence at the same path as on the host, and runs the guest's program in a
# chroot. The program is named on the kernel's command line:
#   dorvo.run=/path/on/the/host/program  dorvo.out=/host/folder/shared
/bin/busybox mkdir -p /proc /sys /dev /host /upper /newroot
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

for w in $(cat /proc/cmdline); do
  case $w in
    dorvo.run=*) run=${w#dorvo.run=} ;;
    dorvo.out=*) out=${w#dorvo.out=} ;;
  esac
done

fail() {
  echo "guest init: $*"
  echo o >/proc/sysrq-trigger
  sleep 60
}

for m in /modules/*.ko; do
  insmod "$m" || fail "insmod $m failed"
done

mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose host /host || fail "no 9p root"
mount -t tmpfs -o mode=755 tmpfs /upper
mkdir -p /upper/data /upper/work
mount -t overlay overlay -o lowerdir=/host,upperdir=/upper/data,workdir=/upper/work /newroot \
  || fail "no overlay"
mount -t proc proc /newroot/proc
mount -t sysfs sysfs /newroot/sys
mount -t devtmpfs devtmpfs /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /newroot/dev/pts
mount -t tmpfs -o mode=1777 tmpfs /newroot/dev/shm
mount -t tmpfs -o mode=755 tmpfs /newroot/run
# /tmp stays the overlay's (the tests may live there); X gets sockets of its own.
mkdir -p /newroot/tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /newroot/tmp/.X11-unix
mkdir -p "/newroot$out"
mount -t 9p -o trans=virtio,version=9p2000.L,rw out "/newroot$out" || fail "no share at $out"

echo "guest init: running $run"
chroot /newroot /bin/sh "$run" "$out"
echo "guest init: $run ended with status $?"
sync
echo o >/proc/sysrq-trigger
sleep 60
