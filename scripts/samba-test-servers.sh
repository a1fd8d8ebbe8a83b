#!/usr/bin/env bash
# Real Samba servers on loopback for Kolmaro's end-to-end tests and benchmark.
#
# Everything runs inside one network namespace that this script creates, so nothing leaves
# loopback and nothing clashes with services on the machine:
#   127.0.0.1 (+ ::1)  Samba AD DC: realm SAMDOM.TEST, NetBIOS domain SAMDOM, host DC1 /
#                      dc1.samdom.test, with its own DNS server (DC discovery by SRV records)
#   127.0.0.3          a second controller of SAMDOM, DC2 / dc2.samdom.test, joined after the
#                      fill, replicating with DC1 both ways; DNS SRV records name DC1 only, so
#                      discovery keeps finding DC1 (KOLMARO_SAMBA_DC2=no leaves it out)
#   127.0.0.2          Samba standalone server (tdbsam): NetBIOS name FS1, workgroup TESTGRP
#   127.0.0.4          the DC's named pipes forwarded, its LDAP port closing every connection
#   127.0.0.5          a member server of SAMDOM (security = ads, winbindd): NetBIOS name FS2,
#                      fs2.samdom.test, whose local groups hold domain groups and users
#                      (KOLMARO_SAMBA_FS2=no leaves it out)
#   127.0.0.6          Samba AD DC of a second domain: realm OTHERDOM.TEST, NetBIOS domain
#                      OTHERDOM, host ODC1 / odc1.otherdom.test, with a two-way external trust to
#                      SAMDOM; DC1's DNS forwards to it (KOLMARO_SAMBA_TRUST=no leaves it out)
#
# usage: samba-test-servers.sh install      the Samba packages (apt-get, no daemons started)
#        samba-test-servers.sh start        install if needed, start both servers, fill them
#        samba-test-servers.sh stop         stop every server process by PID, remove all state
#        samba-test-servers.sh stop keep-accounts
#                                           the same, but keep the standalone server's unix
#                                           accounts, which servers in other namespaces share
#        samba-test-servers.sh status       which servers run
#        samba-test-servers.sh env          print the test environment file's path and contents
#        samba-test-servers.sh run CMD...   run CMD inside the namespace with KOLMARO_SAMBA_ENV
#                                           set when the servers run; otherwise run it as it is
#                                           (the tests then skip)
#        samba-test-servers.sh rig [MS]     a slow link: a client namespace NS-c reaches the
#                                           servers' namespace through two vde_switch and a
#                                           wirefilter that delays each direction by MS (default
#                                           25) milliseconds; the DC is RIG_DC_IP (10.77.0.1)
#                                           there, DC2 RIG_DC2_IP (10.77.0.3), each also by its
#                                           DNS name. (This kernel has no netem.)
#        samba-test-servers.sh rig-run CMD...  run CMD in the client namespace, as run does
#        samba-test-servers.sh rig-stop     take the slow link down (stop does too)
#        samba-test-servers.sh dc2-pause    stop DC2's processes (SIGSTOP): it takes connections
#                                           and answers nothing, as a hung controller does
#        samba-test-servers.sh dc2-resume   let them go on (SIGCONT); stop does too
#
# Test credentials are fixtures of these throwaway servers only. The environment file names an
# authentication file of Samba's -A format (mode 0600) that the tests log on with.
#
# Overrides: KOLMARO_SAMBA_BASE (state, default /tmp/kolmaro-samba), KOLMARO_SAMBA_NS (namespace,
# default kolmaro), KOLMARO_SAMBA_BULK (members of the big group, default 2000),
# KOLMARO_SAMBA_MAXRT (seconds after which the servers end themselves, default 5400),
# KOLMARO_SAMBA_DC2 (no: a domain of one controller, without DC2; default yes),
# KOLMARO_SAMBA_TRUST (no: no trusted domain OTHERDOM; default yes),
# KOLMARO_SAMBA_FS2 (no: no member server; default yes).
set -euo pipefail

BASE=${KOLMARO_SAMBA_BASE:-/tmp/kolmaro-samba}
NS=${KOLMARO_SAMBA_NS:-kolmaro}
BULK=${KOLMARO_SAMBA_BULK:-2000}
MAXRT=${KOLMARO_SAMBA_MAXRT:-5400}
WITH_DC2=${KOLMARO_SAMBA_DC2:-yes}
WITH_TRUST=${KOLMARO_SAMBA_TRUST:-yes}
WITH_FS2=${KOLMARO_SAMBA_FS2:-yes}
DC=$BASE/dc
DC2=$BASE/dc2
OD=$BASE/odc
SA=$BASE/sa
FS2=$BASE/fs2
FS2_IP=127.0.0.5
NSS_CACHE=/var/cache/kolmaro-samba # winbind's NSS module, kept between starts
ENVFILE=$BASE/env
REALM=SAMDOM.TEST DOMAIN=SAMDOM DCHOST=DC1 BASEDN='DC=samdom,DC=test'
DC_IP=127.0.0.1 SA_IP=127.0.0.2 DC2_IP=127.0.0.3
DC_LDAP_DOWN_IP=127.0.0.4 # the DC's named pipes through socat, its LDAP service closed
OD_REALM=OTHERDOM.TEST OD_DOMAIN=OTHERDOM OD_IP=127.0.0.6 OD_BASEDN='DC=otherdom,DC=test'
# drepl and kcc replicate between the two controllers.
DC_SERVICES='s3fs rpc ldap cldap kdc dns winbindd drepl kcc'
ADMINPASS='Adm1nPass!'  # meets the default complexity rules
USERPASS='Us3r#Pass!'   # the DC's test users
SAPASS='Fs#Pass1234'    # the standalone server's test users
SA_USERS=(ktalice ktbob ktcarol ktdave ktgone)
SA_GROUPS=(ktstaff ktprinters ktglobal ktorphans)
# The SID of a domain that the standalone server has never heard of, for a foreign member.
FOREIGN_SID='S-1-5-21-1111111111-2222222222-3333333333-1105'

PACKAGES=(samba samba-ad-provision samba-dsdb-modules samba-vfs-modules winbind smbclient
  ldb-tools krb5-user samba-dev pkg-config iproute2 procps vde2 socat)

log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*" >&2; }
die() { log "error: $*"; exit 1; }
nsx() { ip netns exec "$NS" "$@"; }

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# ------------------------------------------------------------------------------------ install --
do_install() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Package scripts would start smbd, nmbd, winbind and the AD DC service; 101 = "don't".
    local policy_added=0
    if [ ! -e /usr/sbin/policy-rc.d ]; then
      printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee /usr/sbin/policy-rc.d >/dev/null
      "${sudo_cmd[@]}" chmod +x /usr/sbin/policy-rc.d
      policy_added=1
    fi
    local rc=0
    { "${sudo_cmd[@]}" apt-get update -qq &&
      "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null; } || rc=$?
    [ $policy_added = 0 ] || "${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d
    [ $rc = 0 ] || die "apt-get failed ($rc)"
  fi
  # Samba's client libraries refuse to start without this file; an empty one is enough.
  [ -e /etc/samba/smb.conf ] || { "${sudo_cmd[@]}" mkdir -p /etc/samba && "${sudo_cmd[@]}" touch /etc/samba/smb.conf; }
}

# ---------------------------------------------------------------------------------- namespace --
do_netns() {
  if [ ! -e "/run/netns/$NS" ]; then
    ip netns add "$NS"
    ip -n "$NS" link set lo up
    ip -n "$NS" addr add $SA_IP/8 dev lo
    ip -n "$NS" addr add $DC2_IP/8 dev lo
    ip -n "$NS" addr add $FS2_IP/8 dev lo
  fi
  # 'ip netns exec' binds these over /etc/hosts and /etc/resolv.conf inside the namespace: the
  # DC's own DNS server answers the SRV records that controller discovery asks for.
  mkdir -p "/etc/netns/$NS"
  cat > "/etc/netns/$NS/hosts" <<EOF
127.0.0.1 localhost
::1       localhost
$DC_IP dc1.samdom.test dc1
$DC2_IP dc2.samdom.test dc2
$SA_IP fs1.testgrp.test fs1
$FS2_IP fs2.samdom.test fs2
EOF
  # The search domain lets the controller of the NetBIOS domain SAMDOM be found as a Linux
  # client in an AD network finds it.
  printf 'search samdom.test\nnameserver %s\n' "$DC_IP" > "/etc/netns/$NS/resolv.conf"
}

# A server runs in the namespace and in a mount namespace of its own with a private /run/samba:
# winbind's client socket path there is compiled in, and the two servers must not share it.
# -F keeps it in the foreground without 'samba -i' (which ends at EOF on stdin) and without
# '--no-process-group' (whose exit signals the whole process group, this script included).
start_in_ns() {  # pidfile logfile cmd...
  local pidf=$1 logf=$2; shift 2
  nsx sh -c 'mkdir -p /run/samba && mount -t tmpfs -o size=16m,mode=0755 tmpfs /run/samba && exec "$@"' \
    sh "$@" < /dev/null > "$logf" 2>&1 &
  echo $! > "$pidf"  # 'ip netns exec' (which gives it its own mount namespace) and sh exec
}

wait_for() {  # seconds cmd...
  local end=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || { log "timed out waiting for: $*"; return 1; }
    sleep 0.2
  done
}

# ---------------------------------------------------------------------------------------- DC ---
# The settings of a controller whose state lives in $1 and that listens on $2 only.
# 'restrict anonymous = 2' refuses anonymous sessions, as a Windows DC does, so that a client
# that falls back to anonymous is caught instead of quietly reading everything.
dc_options() {  # dir interfaces
  DC_OPTS=(--option="interfaces = $2" --option="bind interfaces only = yes"
    --option="pid directory = $1/run" --option="ncalrpc dir = $1/run/ncalrpc"
    --option="ntp signd socket directory = $1/run/ntp_signd"
    --option="log file = $1/log/log.%m" --option="max log size = 0"
    --option="server services = $DC_SERVICES"
    --option="dns forwarder = none"
    --option="load printers = no" --option="printing = bsd"
    --option="printcap name = /dev/null" --option="disable spoolss = yes"
    --option="restrict anonymous = 2")
}

# A Kerberos configuration whose only KDC is the controller at $2: a logon through it is a logon
# at that controller.
krb5_conf() {  # file kdc-address
  cat > "$1" <<EOF
[libdefaults]
	default_realm = $REALM
	dns_lookup_realm = false
	dns_lookup_kdc = false
	rdns = false
[realms]
	$REALM = {
		kdc = $2
		admin_server = $2
	}
[domain_realm]
	.samdom.test = $REALM
	samdom.test = $REALM
EOF
}

dc_provision() {
  rm -rf "$DC"; mkdir -p "$DC"
  dc_options "$DC" "$DC_IP/8 ::1"
  samba-tool domain provision --quiet \
    --realm=$REALM --domain=$DOMAIN --server-role=dc --dns-backend=SAMBA_INTERNAL \
    --host-name=$DCHOST --host-ip=$DC_IP --adminpass="$ADMINPASS" --use-rfc2307 \
    --targetdir="$DC" "${DC_OPTS[@]}" >/dev/null
  mkdir -p "$DC/run" "$DC/log"
  krb5_conf "$DC/krb5.conf" $DC_IP
}

dc_start() {
  start_in_ns "$DC/samba.pid" "$DC/samba.out" samba -s "$DC/etc/smb.conf" -F --maximum-runtime="$MAXRT"
  wait_for 120 nsx rpcclient -s "$DC/etc/smb.conf" -U "$DOMAIN\\Administrator%$ADMINPASS" $DC_IP -c getdompwinfo
  wait_for 60 nsx ldbsearch -H ldap://$DC_IP -U "$DOMAIN\\Administrator%$ADMINPASS" -b "$BASEDN" -s base dn
  wait_for 60 nsx /usr/bin/python3 -c "$SRV_QUERY" _ldap._tcp.dc._msdcs.samdom.test $DC_IP
  # Provisioning gives a loopback address no DNS record; discovery needs the controller's.
  nsx samba-tool dns add $DC_IP samdom.test dc1 A $DC_IP -s "$DC/etc/smb.conf" \
    -U "$DOMAIN\\Administrator%$ADMINPASS" >/dev/null
  # Other names of the controller: dc1-alias has no service names (Kerberos to it is refused),
  # dc1-smb only host/ (its named pipes take a ticket, its LDAP service does not).
  local alias
  for alias in dc1-alias dc1-smb; do
    nsx samba-tool dns add $DC_IP samdom.test $alias A $DC_IP -s "$DC/etc/smb.conf" \
      -U "$DOMAIN\\Administrator%$ADMINPASS" >/dev/null
  done
  # An address of the controller whose LDAP service cannot be reached: its named pipes are
  # forwarded, its LDAP port closes every connection at once (a refused one would be a server
  # without a directory service). The lock files name the state folder, so that stop finds socat
  # among the servers' processes.
  nsx socat -L "$DC/ldap-down-445.lock" TCP-LISTEN:445,bind=$DC_LDAP_DOWN_IP,fork,reuseaddr \
    TCP:$DC_IP:445 < /dev/null > /dev/null 2>&1 &
  nsx socat -L "$DC/ldap-down-389.lock" TCP-LISTEN:389,bind=$DC_LDAP_DOWN_IP,fork,reuseaddr \
    OPEN:/dev/null < /dev/null > /dev/null 2>&1 &
  wait_for 30 nsx bash -c "exec 3<>/dev/tcp/$DC_LDAP_DOWN_IP/445 && exec 4<>/dev/tcp/$DC_LDAP_DOWN_IP/389"
}

# Succeeds when the DNS server (argv[2]) answers an SRV query for argv[1] with a record.
SRV_QUERY='
import socket, struct, sys
q = b"".join(bytes([len(p)]) + p.encode() for p in sys.argv[1].split(".")) + b"\0"
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(1)
s.sendto(struct.pack(">HHHHHH", 7, 0x100, 1, 0, 0, 0) + q + struct.pack(">HH", 33, 1), (sys.argv[2], 53))
r = s.recv(4096)
sys.exit(0 if struct.unpack(">H", r[6:8])[0] > 0 else 1)
'

ldb() { "$@" -H "$DC/private/sam.ldb" >/dev/null; }
st() { samba-tool "$@" -s "$DC/etc/smb.conf" -H "$DC/private/sam.ldb" >/dev/null; }

dc_fill() {
  local P=$USERPASS i
  # Three bad passwords lock an account, and it stays locked for the whole run.
  st domain passwordsettings set --account-lockout-threshold=3 \
    --account-lockout-duration=99999 --reset-account-lockout-after=99999
  st user create alice "$P" --given-name=Alice --surname=Anders --initials=Q \
    --description='Alice description' --home-directory='\\DC1\home\alice' --home-drive='H:' \
    --script-path='logon\alice.cmd' --profile-path='\\DC1\profiles\alice' --mail-address=alice@samdom.test
  st user create bob "$P" --given-name=Bob --surname=Brown --description='disabled account'
  st user disable bob
  st user create carol "$P" --given-name=Carol --surname=Clark --description='locked out'
  st user create dave "$P" --given-name=Dave --surname=Davis --description='account expires in 30 days'
  st user setexpiry dave --days=30
  st user create erin "$P" --given-name=Erin --surname=Evans --description='password never expires'
  st user setexpiry erin --noexpiry
  st user create frank "$P" --given-name=Frank --surname=Fisher --must-change-at-next-login \
    --description='must change password at next logon'
  st user create grace "$P" --given-name=Grace --surname=Green --home-drive='G:' \
    --home-directory='\\fs01\users\grace' --script-path='grace.bat' --profile-path='\\fs01\profiles\grace' \
    --description='Grace description'
  st user create heidi "$P" --description='no given name or surname'
  # u01 to u12 in one go: samba-tool costs a second a call
  local pw
  pw=$(printf '"%s"' "$P" | iconv -f UTF-8 -t UTF-16LE | base64 -w0)
  for i in $(seq -w 1 12); do
    printf 'dn: CN=User%s Test,CN=Users,%s\nobjectClass: user\nsAMAccountName: u%s\n' "$i" "$BASEDN" "$i"
    printf 'givenName: User%s\nsn: Test\ndisplayName: User%s Test\ndescription: test user %s\n' "$i" "$i" "$i"
    printf 'userPrincipalName: u%s@samdom.test\nunicodePwd:: %s\nuserAccountControl: 512\n\n' "$i" "$pw"
  done > "$BASE/users.ldif"
  ldb ldbadd "$BASE/users.ldif"
  # u01: expired on 2020-01-01, a user comment, workstations
  ldb ldbmodify <<EOF
dn: CN=User01 Test,CN=Users,$BASEDN
changetype: modify
replace: accountExpires
accountExpires: 132223104000000000
-
replace: comment
comment: u01 user comment
-
replace: userWorkstations
userWorkstations: WS01,WS02
EOF
  st computer create WS01 --description='test workstation'
  st group add Engineering --description='Engineering dept'
  st group add Sales --description='Sales dept'
  st group add AllStaff --description='nested: Engineering, Sales and frank'
  st group add UniGroup --group-scope=Universal --description='universal group'
  st group add MailList --group-type=Distribution --description='distribution group'
  st group add LocalRes --group-scope=Domain --description='domain-local group'
  st group add Workstations --description='a computer and alice'
  st group add Empty --description='no members'
  st group addmembers Engineering alice,bob,carol,grace,u01,u02,u03
  st group addmembers Sales dave,erin,u04,u05,u06
  st group addmembers AllStaff Engineering,Sales,frank
  st group addmembers UniGroup alice,u07,u09
  st group addmembers MailList alice,heidi
  st group addmembers LocalRes u08,alice,'WS01$'
  st group addmembers Workstations 'WS01$',alice
  # The controller's LDAP service names, which a running DC's SPN update would add: Kerberos
  # logons to its directory service need them.
  st spn add ldap/DC1.samdom.test 'DC1$'
  st spn add ldap/DC1 'DC1$'
  st spn add host/dc1-smb.samdom.test 'DC1$'
  # pgu's primary group is PrimaryGrp, not Domain Users; erin is an explicit member besides.
  st group add PrimaryGrp --description='the primary group of pgu'
  st user create pgu "$P" --given-name=Pat --surname=Primary --description='primary group PrimaryGrp'
  st group addmembers PrimaryGrp pgu,erin
  st user setprimarygroup pgu PrimaryGrp
  st group addmembers Administrators u09
  st group addmembers 'Remote Desktop Users' Sales,u10,alice
  # Nested groups: NestTop (universal) > NestMid > NestDeep > CycleA, and CycleA and CycleB in
  # each other (a cycle); u12 in two branches; nestpg's primary group is NestMid, a nested group;
  # NestLocal, a domain-local group, holds NestMid and u10.
  st group add NestTop --group-scope=Universal --description='nested three levels deep'
  st group add NestMid --description='in NestTop; the primary group of nestpg'
  st group add NestDeep --description='in NestMid'
  st group add CycleA --description='in NestDeep and in CycleB'
  st group add CycleB --description='in CycleA'
  st group add NestLocal --group-scope=Domain --description='domain-local: NestMid and u10'
  st user create nestpg "$P" --given-name=Nest --surname=Primary --description='primary group NestMid'
  st group addmembers NestTop NestMid,u11
  st group addmembers NestMid NestDeep,u12,nestpg
  st user setprimarygroup nestpg NestMid
  st group addmembers NestDeep CycleA,heidi
  st group addmembers CycleA CycleB,u12,u07
  st group addmembers CycleB CycleA,u08
  st group addmembers NestLocal NestMid,u10
  # A builtin group holding a user and the SID of a domain the DC has never heard of (Samba
  # makes it a foreign security principal, as a member from a trust that is gone leaves behind).
  ldb ldbmodify <<EOF
dn: CN=Backup Operators,CN=Builtin,$BASEDN
changetype: modify
add: member
member: <SID=$FOREIGN_SID>
member: CN=heidi,CN=Users,$BASEDN
EOF
  # Logons through the running DC.
  local sc=(nsx smbclient -s "$DC/etc/smb.conf")
  # Only Kerberos logons set lastLogon and logonCount.
  local u n
  for u in alice alice grace; do
    KRB5_CONFIG=$DC/krb5.conf KRB5CCNAME=MEMORY: "${sc[@]}" --use-kerberos=required \
      -U "$u%$P" -L //dc1.samdom.test >/dev/null 2>&1 || log "warning: Kerberos logon of $u failed"
  done
  # After the good ones, which reset the count: three bad passwords lock carol, one counts for grace.
  for i in 1 2 3; do "${sc[@]}" -U "$DOMAIN/carol%wrong-pass" -L //$DC_IP >/dev/null 2>&1 || true; done
  "${sc[@]}" -U "$DOMAIN/grace%wrong-pass" -L //$DC_IP >/dev/null 2>&1 || true
  # What a report read over LDAP must compute as SAMR does: a lockout and bad passwords long
  # past (the directory still holds them), admins through a nested and through a primary group,
  # a guest, non-ASCII names, a home drive without a home directory; LdapRules holds them all.
  st user create lockold "$P" --description='lockout long expired'
  st user create badold "$P" --description='bad passwords outside the observation window'
  st group add AdminNest --description='a member of Administrators'
  st group addmembers Administrators AdminNest
  st user create nadmin "$P" --description='admin through AdminNest'
  st group addmembers AdminNest nadmin
  st group add PrimAdmins --description='a member of Administrators, primary group of padmin'
  st group addmembers Administrators PrimAdmins
  st user create padmin "$P" --description='admin through its primary group'
  st group addmembers PrimAdmins padmin
  st user setprimarygroup padmin PrimAdmins
  st user create gast "$P" --description='a member of Guests'
  st group addmembers Guests gast
  st user create 'jürgen' "$P" --given-name='Jürgen' --surname='Größ' --description='Prüfer für Zölle'
  st user create hdonly "$P" --home-drive='K:' --description='home drive without directory'
  st group add 'Prüfgruppe' --description='a name beyond ASCII'
  st group addmembers 'Prüfgruppe' 'jürgen,alice'
  st group add LdapRules --description='every rule of reading a record over LDAP'
  st group addmembers LdapRules "carol,lockold,bob,u01,frank,grace,badold,nadmin,padmin,gast,\
jürgen,hdonly,alice,u09,heidi,dave,erin,pgu,WS01\$,Engineering,Administrator,Guest"
  local old
  old=$(( ($(date +%s) - 200 * 86400 + 11644473600) * 10000000 ))
  printf 'dn: CN=%s,CN=Users,%s\nchangetype: modify\nreplace: badPwdCount\nbadPwdCount: %s\n-\nreplace: badPasswordTime\nbadPasswordTime: %s\n%s\n' \
    lockold "$BASEDN" 3 "$old" "-
replace: lockoutTime
lockoutTime: $old
" badold "$BASEDN" 2 "$old" "" > "$BASE/long-past.ldif"
  ldb ldbmodify "$BASE/long-past.ldif"
  # Snapshots and their comparison: SnapAudit holds snapaud1 to snapaud4 (snapaud5 is outside,
  # SnapSide is another group); the test changes these accounts and puts them back.
  for i in 1 2 3 4 5; do
    st user create snapaud$i "$P" --given-name=Snap$i --surname=Audit --description="snapshot test $i"
  done
  st group add SnapAudit --description='snapshots: accounts the test changes and puts back'
  st group add SnapSide --description='snapshots: a group membership the test changes'
  st group addmembers SnapAudit snapaud1,snapaud2,snapaud3,snapaud4
  # The big groups, straight into the database (0.002 s a user instead of 0.2 s).
  n=$BULK
  /usr/bin/python3 - "$n" "$BASEDN" > "$BASE/bulk.ldif" <<'EOF'
import sys
n, base = int(sys.argv[1]), sys.argv[2]
for i in range(1, n + 1):
    u = 'bulk%04d' % i
    print(f"dn: CN={u},CN=Users,{base}\nobjectClass: user\nsAMAccountName: {u}\n"
          f"givenName: Bulk{i}\nsn: User\ndisplayName: Bulk{i} User\ndescription: bulk user {i}\n"
          f"homeDirectory: \\\\fs01\\home\\{u}\nhomeDrive: H:\nscriptPath: logon.cmd\n"
          f"profilePath: \\\\fs01\\profiles\\{u}\nuserAccountControl: 512\n")
for name, cnt in (("BigGroup", n), ("Grp1001", min(n, 1001)), ("Grp500", min(n, 500))):
    print(f"dn: CN={name},CN=Users,{base}\nobjectClass: group\nsAMAccountName: {name}\n"
          f"description: {cnt} members")
    for i in range(1, cnt + 1):
        print(f"member: CN=bulk{i:04d},CN=Users,{base}")
    print()
# NestBulk: the same users through 49 groups nested two levels below it (NestBulk1 to NestBulk7,
# each holding six more: NestBulk1.1 to NestBulk1.6), an equal share in each nested group; the
# leaves come first, as a group's members must exist before it names them.
parts = [f"NestBulk{a}.{b}" for a in range(1, 8) for b in range(1, 7)] + \
        [f"NestBulk{a}" for a in range(1, 8)]
for k, name in enumerate(parts):
    print(f"dn: CN={name},CN=Users,{base}\nobjectClass: group\nsAMAccountName: {name}\n"
          f"description: nested in NestBulk")
    if "." not in name:
        for b in range(1, 7):
            print(f"member: CN={name}.{b},CN=Users,{base}")
    for i in range(k + 1, n + 1, len(parts)):
        print(f"member: CN=bulk{i:04d},CN=Users,{base}")
    print()
print(f"dn: CN=NestBulk,CN=Users,{base}\nobjectClass: group\nsAMAccountName: NestBulk\n"
      f"description: {n} members through 49 nested groups")
for a in range(1, 8):
    print(f"member: CN=NestBulk{a},CN=Users,{base}")
print()
EOF
  ldb ldbadd "$BASE/bulk.ldif"
}

# --------------------------------------------------------------------------------------- DC2 ---
# DC2 joins after the fill, so it starts with every fixture; from then on each controller keeps
# its own logon values (lastLogon, logonCount, badPwdCount), which are never replicated.
dc2_join() {
  rm -rf "$DC2"; mkdir -p "$DC2/run" "$DC2/log"
  dc_options "$DC2" "$DC2_IP/8"
  nsx samba-tool domain join $REALM DC --server=dc1.samdom.test --quiet \
    -U "$DOMAIN\\Administrator%$ADMINPASS" --use-kerberos=off -s /dev/null \
    --option="netbios name = DC2" --option="realm = $REALM" --option="workgroup = $DOMAIN" \
    --targetdir="$DC2" --dns-backend=SAMBA_INTERNAL "${DC_OPTS[@]}" > "$DC2/join.out" 2>&1 ||
    { cat "$DC2/join.out" >&2; die "DC2 could not join"; }
  krb5_conf "$DC2/krb5.conf" $DC2_IP
}

# The objectGUID of a controller's NTDS Settings object, which names it in replication.
ntds_guid() {  # DC1|DC2
  ldbsearch -H "$DC/private/sam.ldb" -s base objectGUID \
    -b "CN=NTDS Settings,CN=$1,CN=Servers,CN=Default-First-Site-Name,CN=Sites,CN=Configuration,$BASEDN" |
    awk '/^objectGUID:/ {print $2}'
}

dc2_start() {
  local guid
  # Replication logs on to the other controller with Kerberos, for its replication service name,
  # which the join gives DC2 and a running DC's SPN update would give DC1. The LDAP names are
  # DC1's (above).
  guid=$(ntds_guid DC1)
  [ -n "$guid" ] || die "no NTDS GUID for DC1"
  st spn add "E3514235-4B06-11D1-AB04-00C04FC2DCD2/$guid/samdom.test" 'DC1$'
  st spn add ldap/DC2.samdom.test 'DC2$'
  st spn add ldap/DC2 'DC2$'
  # The join adds no DNS record for a loopback address: the name and the replication alias
  # (<NTDS GUID>._msdcs) that the other controller's replication resolves.
  guid=$(ntds_guid DC2)
  [ -n "$guid" ] || die "no NTDS GUID for DC2"
  nsx samba-tool dns add $DC_IP samdom.test dc2 A $DC2_IP -s "$DC/etc/smb.conf" \
    -U "$DOMAIN\\Administrator%$ADMINPASS" >/dev/null
  nsx samba-tool dns add $DC_IP _msdcs.samdom.test "$guid" CNAME dc2.samdom.test -s "$DC/etc/smb.conf" \
    -U "$DOMAIN\\Administrator%$ADMINPASS" >/dev/null
  start_in_ns "$DC2/samba.pid" "$DC2/samba.out" samba -s "$DC2/etc/smb.conf" -F --maximum-runtime="$MAXRT"
  wait_for 120 nsx rpcclient -s "$DC2/etc/smb.conf" -U "$DOMAIN\\Administrator%$ADMINPASS" $DC2_IP -c getdompwinfo
  wait_for 60 nsx ldbsearch -H ldap://$DC2_IP -U "$DOMAIN\\Administrator%$ADMINPASS" -b "$BASEDN" -s base dn
  # Each controller's consistency checker makes its connection from the other now rather than
  # at its next round (five minutes), and DC1 pulls from DC2 once: that pull makes DC2 notify DC1
  # of its changes from then on, a lockout within seconds, instead of DC1's next periodic pull.
  local h nc
  for h in dc1 dc2; do
    nsx samba-tool drs kcc $h.samdom.test -U "$DOMAIN\\Administrator%$ADMINPASS" >/dev/null
  done
  for nc in "$BASEDN" "CN=Configuration,$BASEDN" "CN=Schema,CN=Configuration,$BASEDN" \
    "DC=DomainDnsZones,$BASEDN" "DC=ForestDnsZones,$BASEDN"; do
    nsx samba-tool drs replicate dc1.samdom.test dc2.samdom.test "$nc" \
      -U "$DOMAIN\\Administrator%$ADMINPASS" >/dev/null
  done
}

# ---------------------------------------------------------------------------------- OTHERDOM ---
# A second domain with a two-way external trust to SAMDOM. (A forest trust asks each controller
# for the other forest's names through its winbind, and ODC1's cannot reach DC1, below.) Every
# server of the namespace resolves through DC1's DNS, which forwards what is not its own to
# ODC1's, so each domain finds the other's controller; the namespace's search domains name both,
# so the program finds OTHERDOM's controller by its NetBIOS name too. ODC1 is provisioned,
# started and filled while DC1 is (od_prepare, in the background); the trust and SAMDOM's group
# of OTHERDOM members follow DC1's fill.
od_netns() {
  ip -n "$NS" addr show dev lo | grep -q " $OD_IP/" || ip -n "$NS" addr add $OD_IP/8 dev lo
  printf '%s odc1.otherdom.test odc1\n' $OD_IP >> "/etc/netns/$NS/hosts"
  sed -i 's/^search .*/& otherdom.test/' "/etc/netns/$NS/resolv.conf"
}

ost() { samba-tool "$@" -s "$OD/etc/smb.conf" -H "$OD/private/sam.ldb" >/dev/null; }

od_prepare() {
  local t0=$SECONDS
  rm -rf "$OD"; mkdir -p "$OD"
  dc_options "$OD" "$OD_IP/8"
  # A trusting controller's winbind comes on an anonymous SMB connection and signs its netlogon
  # and LSA calls with the trust's secure channel: ODC1 takes such connections, so DC1 names
  # OTHERDOM's accounts. DC1 keeps refusing them, which leaves ODC1 unable to pass a password
  # logon of SAMDOM on to DC1: a SAMDOM user reaches ODC1 with a Kerberos ticket only.
  DC_OPTS=("${DC_OPTS[@]/restrict anonymous = 2/restrict anonymous = 1}")
  samba-tool domain provision --quiet \
    --realm=$OD_REALM --domain=$OD_DOMAIN --server-role=dc --dns-backend=SAMBA_INTERNAL \
    --host-name=ODC1 --host-ip=$OD_IP --adminpass="$ADMINPASS" \
    --targetdir="$OD" "${DC_OPTS[@]}" >/dev/null
  mkdir -p "$OD/run" "$OD/log"
  log "OTHERDOM provisioned in $((SECONDS - t0)) s"
  start_in_ns "$OD/samba.pid" "$OD/samba.out" samba -s "$OD/etc/smb.conf" -F --maximum-runtime="$MAXRT"
  wait_for 120 nsx rpcclient -s "$OD/etc/smb.conf" -U "$OD_DOMAIN\\Administrator%$ADMINPASS" $OD_IP -c getdompwinfo
  wait_for 60 nsx /usr/bin/python3 -c "$SRV_QUERY" _ldap._tcp.dc._msdcs.otherdom.test $OD_IP
  # Its LDAP service names, which a running DC's SPN update would add (see DC1's).
  ost spn add ldap/ODC1.otherdom.test 'ODC1$'
  ost spn add ldap/ODC1 'ODC1$'
  ost user create pia "$USERPASS" --given-name=Pia --surname=Partner --description='in PartnerStaff'
  ost user create 'björn' "$USERPASS" --given-name='Björn' --surname='Åström' \
    --description='in PartnerStaff, a name beyond ASCII'
  ost user create olaf "$USERPASS" --given-name=Olaf --surname=Outside \
    --description='in SAMDOM\PartnerAccess itself'
  ost user create petra "$USERPASS" --description='in no group of SAMDOM'
  ost group add PartnerStaff --description='pia and björn'
  ost group addmembers PartnerStaff 'pia,björn'
  log "OTHERDOM ready in $((SECONDS - t0)) s"
}

# The KDC of OTHERDOM for the tests' Kerberos configuration: a SAMDOM ticket reaches ODC1 through
# the trust's cross-realm key.
od_krb5() {  # file
  sed -i -e "/^\[realms\]/a\\\t$OD_REALM = {\n\t\tkdc = $OD_IP\n\t}" \
    -e "/^\[domain_realm\]/a\\\t.otherdom.test = $OD_REALM\n\totherdom.test = $OD_REALM" "$1"
}

od_sid() {  # sAMAccountName (empty: the domain's own SID)
  local filter='(objectClass=domain)'
  [ -z "$1" ] || filter="(sAMAccountName=$1)"
  ldbsearch -H "$OD/private/sam.ldb" -b "$OD_BASEDN" "$filter" objectSid | awk '/^objectSid:/ {print $2; exit}'
}

od_trust() {
  local creds=(-s "$DC/etc/smb.conf" -U "$OD_DOMAIN\\Administrator%$ADMINPASS"
    --local-dc-username=Administrator --local-dc-password="$ADMINPASS")
  nsx samba-tool domain trust create otherdom.test --type=external --direction=both \
    --create-location=both --skip-validation "${creds[@]}" > "$OD/trust.out" 2>&1 &&
    nsx samba-tool domain trust validate otherdom.test --validate-location=local "${creds[@]}" \
      >> "$OD/trust.out" 2>&1 ||
    { cat "$OD/trust.out" >&2; die "the trust between SAMDOM and OTHERDOM could not be made"; }
  # A domain-local group of SAMDOM with members of both domains: a global group and a user of
  # OTHERDOM (foreign security principals, by SID) and a user of its own.
  local staff olaf
  staff=$(od_sid PartnerStaff) olaf=$(od_sid olaf)
  [ -n "$staff" ] && [ -n "$olaf" ] || die "no SIDs for OTHERDOM's PartnerStaff and olaf"
  st user create plead "$USERPASS" --description='in PartnerAccess'
  st group add PartnerAccess --group-scope=Domain --description='OTHERDOM\PartnerStaff, olaf, plead'
  ldb ldbmodify <<EOF
dn: CN=PartnerAccess,CN=Users,$BASEDN
changetype: modify
add: member
member: <SID=$staff>
member: <SID=$olaf>
member: CN=plead,CN=Users,$BASEDN
EOF
}

# -------------------------------------------------------------------------------- standalone ---
sa_setup() {
  rm -rf "$SA"; mkdir -p "$SA"/{private,lock,state,cache,run,log,share}
  cat > "$SA/smb.conf" <<EOF
[global]
	netbios name = FS1
	workgroup = TESTGRP
	server role = standalone server
	security = user
	passdb backend = tdbsam:$SA/private/passdb.tdb
	private dir = $SA/private
	lock directory = $SA/lock
	state directory = $SA/state
	cache directory = $SA/cache
	pid directory = $SA/run
	ncalrpc dir = $SA/run/ncalrpc
	log file = $SA/log/log.%m
	max log size = 0
	interfaces = $SA_IP/8
	bind interfaces only = yes
	load printers = no
	printing = bsd
	printcap name = /dev/null
	disable spoolss = yes
	map to guest = never
	restrict anonymous = 2
[share]
	path = $SA/share
	read only = yes
EOF
  local C=$SA/smb.conf u g
  # tdbsam accounts need a unix account
  for u in "${SA_USERS[@]}"; do
    id "$u" >/dev/null 2>&1 || useradd -M -N -s /usr/sbin/nologin "$u"
    printf '%s\n%s\n' "$SAPASS" "$SAPASS" | smbpasswd -c "$C" -s -a "$u" >/dev/null
  done
  pdbedit -s "$C" -r -u ktalice --fullname='Alice Local' --account-desc='local alice' \
    --homedir='\\FS1\ktalice' --drive='H:' --script='logon.bat' --profile='\\FS1\profiles\ktalice' >/dev/null
  pdbedit -s "$C" -r -u ktbob --fullname='Bob Local' --account-desc='disabled local account' -c '[D]' >/dev/null
  pdbedit -s "$C" -r -u ktcarol --fullname='Carol Local' --account-desc='password never expires' -c '[X]' >/dev/null
  pdbedit -s "$C" -r -u ktdave --fullname='Dave Local' --account-desc='in no local group' >/dev/null
  # A local group is a unix group mapped as type=local.
  for g in "${SA_GROUPS[@]}"; do getent group "$g" >/dev/null || groupadd "$g"; done
  net -s "$C" groupmap add ntgroup=Staff unixgroup=ktstaff type=local comment='local staff group' >/dev/null
  net -s "$C" groupmap add ntgroup=Printers unixgroup=ktprinters type=local comment='local printers group' >/dev/null
  net -s "$C" groupmap add ntgroup=FsGlobal unixgroup=ktglobal type=domain comment='global group' >/dev/null
  net -s "$C" groupmap add ntgroup=Nobody unixgroup=ktglobal type=local comment='no members' >/dev/null 2>&1 || true
  net -s "$C" sam addmem 'FS1\Staff' 'FS1\ktalice' >/dev/null
  net -s "$C" sam addmem 'FS1\Staff' 'FS1\ktbob' >/dev/null
  net -s "$C" sam addmem 'FS1\Printers' 'FS1\ktcarol' >/dev/null
  # A member from a domain this server cannot name.
  local staff_sid
  staff_sid=$(net -s "$C" groupmap list ntgroup=Staff verbose | awk -F': *' '/SID/ {print $2; exit}')
  [ -n "$staff_sid" ] || die "no SID for FS1\\Staff"
  net -s "$C" groupmap addmem "$staff_sid" "$FOREIGN_SID" >/dev/null
  # A group that keeps the SID of a deleted local account (ktgone's, whose unix account stays
  # with the others), between two live members.
  net -s "$C" groupmap add ntgroup=Orphans unixgroup=ktorphans type=local comment='holds a deleted account' >/dev/null
  net -s "$C" sam addmem 'FS1\Orphans' 'FS1\ktalice' >/dev/null
  net -s "$C" sam addmem 'FS1\Orphans' 'FS1\ktgone' >/dev/null
  net -s "$C" sam addmem 'FS1\Orphans' 'FS1\ktcarol' >/dev/null
  pdbedit -s "$C" -L -v -u ktgone | awk -F': *' '/^User SID/ {print $2}' > "$BASE/gone.sid"
  [ -s "$BASE/gone.sid" ] || die "no SID for FS1\\ktgone"
  pdbedit -s "$C" -x -u ktgone >/dev/null
}

sa_start() {
  start_in_ns "$SA/smbd.pid" "$SA/smbd.out" smbd -s "$SA/smb.conf" -F
  wait_for 60 nsx rpcclient -s "$SA/smb.conf" -U "ktalice%$SAPASS" $SA_IP -c getdompwinfo
}

# ----------------------------------------------------------------------------- member server ---
# FS2 runs smbd and winbindd in one mount namespace: they meet at winbindd's socket under its
# private /run/samba. Its Administrators hold SAMDOM\Domain Admins; ShareAccess holds
# SAMDOM\Engineering, SAMDOM\NestMid (nested groups below it, a primary-group member), the
# domain user dave directly, and ktdave, a local account of FS2.
# Its pid file names the namespaces it runs in (smbd.pid names the shell that started it).
fs2x() { nsenter -t "$(cat "$FS2/run/winbindd.pid")" -m -n "$@"; }

fs2_setup() {
  rm -rf "$FS2"; mkdir -p "$FS2"/{private,lock,state,cache,run,log}
  cat > "$FS2/smb.conf" <<EOF
[global]
	netbios name = FS2
	workgroup = $DOMAIN
	realm = $REALM
	security = ads
	server role = member server
	passdb backend = tdbsam:$FS2/private/passdb.tdb
	private dir = $FS2/private
	lock directory = $FS2/lock
	state directory = $FS2/state
	cache directory = $FS2/cache
	pid directory = $FS2/run
	ncalrpc dir = $FS2/run/ncalrpc
	log file = $FS2/log/log.%m
	max log size = 0
	interfaces = $FS2_IP/8
	bind interfaces only = yes
	idmap config * : backend = tdb
	idmap config * : range = 3000000-3099999
	idmap config $DOMAIN : backend = rid
	idmap config $DOMAIN : range = 3100000-3999999
	load printers = no
	printing = bsd
	printcap name = /dev/null
	disable spoolss = yes
	map to guest = never
	restrict anonymous = 2
EOF
  KRB5_CONFIG=$DC/krb5.conf nsx net ads join -s "$FS2/smb.conf" -S dc1.samdom.test --no-dns-updates \
    -U "$DOMAIN\\Administrator%$ADMINPASS" > "$FS2/join.out" 2>&1 ||
    { cat "$FS2/join.out" >&2; die "FS2 could not join"; }
  # Its local account, on the unix account FS1's ktdave has too.
  local C=$FS2/smb.conf
  printf '%s\n%s\n' "$SAPASS" "$SAPASS" | smbpasswd -c "$C" -s -a ktdave >/dev/null
  pdbedit -s "$C" -r -u ktdave --fullname='Dave Member' --account-desc='local account of FS2' >/dev/null
}

# smbd serves a domain user as the unix account its SID maps to, which only winbind's NSS module
# names. The package's install adds it to the machine's nsswitch.conf, so the module comes out
# of the package file instead, and only FS2's processes see it (their own mount namespace).
fs2_nss() {
  local so=$NSS_CACHE/libnss_winbind.so.2 tmp
  if [ ! -e "$so" ]; then
    tmp=$(mktemp -d)
    (cd "$tmp" && apt-get download -q libnss-winbind >/dev/null 2>&1) ||
      { rm -rf "$tmp"; die "could not download libnss-winbind"; }
    dpkg-deb -x "$tmp"/libnss-winbind_*.deb "$tmp/x"
    mkdir -p "$NSS_CACHE"
    find "$tmp/x" -name libnss_winbind.so.2 -exec cp {} "$so" \;
    rm -rf "$tmp"
  fi
  mkdir -p "$FS2/nss"
  cp "$so" "$FS2/nss/"
  printf 'passwd: files winbind\ngroup: files winbind\nshadow: files\nhosts: files dns\n' > "$FS2/nsswitch.conf"
}

fs2_start() {
  fs2_nss
  start_in_ns "$FS2/smbd.pid" "$FS2/smbd.out" sh -c \
    'mount --bind "$2" /etc/nsswitch.conf && export LD_LIBRARY_PATH="$3" &&
     { winbindd -s "$1" -F & exec smbd -s "$1" -F; }' sh "$FS2/smb.conf" "$FS2/nsswitch.conf" "$FS2/nss"
  wait_for 60 test -s "$FS2/run/winbindd.pid"
  wait_for 60 fs2x wbinfo --ping-dc
  wait_for 60 nsx rpcclient -s "$FS2/smb.conf" -U "FS2\\ktdave%$SAPASS" $FS2_IP -c getdompwinfo
  # Names of SAMDOM are looked up through winbindd, and the groups' IDs come from its idmap.
  local C=$FS2/smb.conf m
  # A member server's Administrators take in the domain's Domain Admins when they are made.
  fs2x net -s "$C" sam createbuiltingroup Administrators >/dev/null
  fs2x net -s "$C" sam listmem 'BUILTIN\Administrators' | grep -qi 'Domain Admins' ||
    fs2x net -s "$C" sam addmem 'BUILTIN\Administrators' "$DOMAIN\\Domain Admins" >/dev/null
  fs2x net -s "$C" sam createlocalgroup ShareAccess >/dev/null
  for m in "$DOMAIN\\Engineering" "$DOMAIN\\NestMid" "$DOMAIN\\dave" 'FS2\ktdave'; do
    fs2x net -s "$C" sam addmem 'FS2\ShareAccess' "$m" >/dev/null
  done
}

write_env() {
  # Authentication files of Samba's -A format, readable by their owner only.
  (umask 077
   printf 'username = Administrator\npassword = %s\ndomain = %s\n' "$ADMINPASS" "$DOMAIN" > "$BASE/dc.auth"
   printf 'username = Administrator\npassword = %s\ndomain = %s\n' "wrong-$ADMINPASS" "$DOMAIN" > "$BASE/dc-wrong.auth"
   printf 'username = ktalice\npassword = %s\ndomain = FS1\n' "$SAPASS" > "$BASE/sa.auth")
  cat > "$ENVFILE" <<EOF
DC_DOMAIN=$DOMAIN
DC_REALM=$REALM
DC_HOST=dc1.samdom.test
DC_ALIAS=dc1-alias.samdom.test
DC_SMB_ONLY=dc1-smb.samdom.test
DC_LDAP_DOWN_IP=$DC_LDAP_DOWN_IP
DC_IP=$DC_IP
DC_SMBCONF=$DC/etc/smb.conf
DC_SAMDB=$DC/private/sam.ldb
DC_AUTH=$BASE/dc.auth
DC_WRONG_AUTH=$BASE/dc-wrong.auth
DC_USERPASS=$USERPASS
KRB5_CONFIG=$DC/krb5.conf
SA_NAME=FS1
SA_HOST=fs1
SA_IP=$SA_IP
SA_SMBCONF=$SA/smb.conf
SA_AUTH=$BASE/sa.auth
FOREIGN_SID=$FOREIGN_SID
GONE_SID=$(cat "$BASE/gone.sid")
BULK=$BULK
UNREACHABLE_HOST=127.0.0.9
EOF
  [ ! -f "$OD/trust.out" ] || cat >> "$ENVFILE" <<EOF
OD_DOMAIN=$OD_DOMAIN
OD_REALM=$OD_REALM
OD_HOST=odc1.otherdom.test
OD_IP=$OD_IP
OD_SMBCONF=$OD/etc/smb.conf
OD_SAMDB=$OD/private/sam.ldb
OD_SID=$(od_sid '')
EOF
  [ ! -d "$DC2" ] || cat >> "$ENVFILE" <<EOF
DC2_HOST=dc2.samdom.test
DC2_IP=$DC2_IP
DC2_SMBCONF=$DC2/etc/smb.conf
DC2_SAMDB=$DC2/private/sam.ldb
DC2_KRB5_CONFIG=$DC2/krb5.conf
EOF
  [ ! -d "$FS2" ] || cat >> "$ENVFILE" <<EOF
FS2_NAME=FS2
FS2_HOST=fs2
FS2_IP=$FS2_IP
FS2_SMBCONF=$FS2/smb.conf
EOF
  chmod 0644 "$ENVFILE"
}

# --------------------------------------------------------------------------------------- rig ---
RIG=$BASE/rig
RIG_NS=${NS}-c
RIG_DC_IP=10.77.0.1 RIG_CLIENT_IP=10.77.0.2 RIG_DC2_IP=10.77.0.3

# Milliseconds of the best of five TCP handshakes with argv[1], port 445: one round trip.
RTT_PROBE='
import socket, sys, time
best = None
for _ in range(5):
    t = time.monotonic(); s = socket.create_connection((sys.argv[1], 445), 5); s.close()
    best = min(best or 1e9, time.monotonic() - t)
print(round(best * 1000, 1))
'

rig_stop() {
  local f
  for f in "$RIG"/*.pid; do [ -e "$f" ] && stop_pidfile "$f"; done
  [ -e "/run/netns/$RIG_NS" ] && ip netns del "$RIG_NS" 2>/dev/null || true
  rm -rf "/etc/netns/$RIG_NS" "$RIG"
}

# The servers' namespace and a client namespace, each with a tap device on a vde_switch of its
# own; a wirefilter between the two switches delays every frame by $1 ms in each direction. The
# servers listen on loopback only, so relays in the servers' namespace carry SMB and LDAP from the
# link to the DC.
rig_start() {
  local ms=${1:-25}
  running || die "the servers are not running"
  command -v vde_switch >/dev/null && command -v wirefilter >/dev/null && command -v socat >/dev/null ||
    do_install
  rig_stop
  mkdir -p "$RIG"
  ip netns add "$RIG_NS"
  ip -n "$RIG_NS" link set lo up
  nsx vde_switch -s "$RIG/sw-s" -t kolrig0 -d -p "$RIG/sw-s.pid"
  ip netns exec "$RIG_NS" vde_switch -s "$RIG/sw-c" -t kolrig0 -d -p "$RIG/sw-c.pid"
  wait_for 10 test -S "$RIG/sw-s/ctl"
  wait_for 10 test -S "$RIG/sw-c/ctl"
  nsx ip addr add $RIG_DC_IP/24 dev kolrig0
  [ ! -d "$DC2" ] || nsx ip addr add $RIG_DC2_IP/24 dev kolrig0
  nsx ip link set kolrig0 up
  ip -n "$RIG_NS" addr add $RIG_CLIENT_IP/24 dev kolrig0
  ip -n "$RIG_NS" link set kolrig0 up
  # wirefilter reads commands from its standard input and ends at its end: give it one that stays.
  mkfifo "$RIG/wirefilter.in"
  sleep infinity > "$RIG/wirefilter.in" 2>/dev/null &
  echo $! > "$RIG/wirefilter-in.pid"
  wirefilter -v "$RIG/sw-s:$RIG/sw-c" -d "$ms" < "$RIG/wirefilter.in" > "$RIG/wirefilter.log" 2>&1 &
  echo $! > "$RIG/wirefilter.pid"
  local port
  for port in 445 389; do
    ip netns exec "$NS" socat TCP-LISTEN:$port,bind=$RIG_DC_IP,fork,reuseaddr TCP:$DC_IP:$port \
      < /dev/null > "$RIG/relay-$port.log" 2>&1 &
    echo $! > "$RIG/relay-$port.pid"
    [ -d "$DC2" ] || continue
    ip netns exec "$NS" socat TCP-LISTEN:$port,bind=$RIG_DC2_IP,fork,reuseaddr TCP:$DC2_IP:$port \
      < /dev/null > "$RIG/relay-dc2-$port.log" 2>&1 &
    echo $! > "$RIG/relay-dc2-$port.pid"
  done
  mkdir -p "/etc/netns/$RIG_NS"
  printf '127.0.0.1 localhost\n%s dc1.samdom.test dc1\n' "$RIG_DC_IP" > "/etc/netns/$RIG_NS/hosts"
  [ ! -d "$DC2" ] || printf '%s dc2.samdom.test dc2\n' "$RIG_DC2_IP" >> "/etc/netns/$RIG_NS/hosts"
  wait_for 30 ip netns exec "$RIG_NS" bash -c "exec 3<>/dev/tcp/$RIG_DC_IP/445"
  grep -q '^RIG_DC_IP=' "$ENVFILE" || printf 'RIG_DC_IP=%s\nRIG_DELAY_MS=%s\n' "$RIG_DC_IP" "$ms" >> "$ENVFILE"
  [ ! -d "$DC2" ] || grep -q '^RIG_DC2_IP=' "$ENVFILE" || printf 'RIG_DC2_IP=%s\n' "$RIG_DC2_IP" >> "$ENVFILE"
  sed -i "s/^RIG_DELAY_MS=.*/RIG_DELAY_MS=$ms/" "$ENVFILE"
  log "slow link up: $RIG_NS -> $RIG_DC_IP, ${ms} ms each way; a TCP handshake takes $(ip netns exec "$RIG_NS" /usr/bin/python3 -c "$RTT_PROBE" $RIG_DC_IP) ms"
}

# ------------------------------------------------------------------------------- DC2 paused ---
# DC2's processes: its samba and samba-dcerpcd with everything they started.
dc2_pids() {
  local roots=() f
  for f in "$DC2/samba.pid" "$DC2/run/samba-dcerpcd.pid"; do
    [ -f "$f" ] && roots+=("$(cat "$f")")
  done
  [ ${#roots[@]} -gt 0 ] || return 0
  ps -eo pid=,ppid= | awk -v roots="${roots[*]}" '
    BEGIN { n = split(roots, r, " "); for (i = 1; i <= n; i++) keep[r[i]] = 1 }
    { parent[$1] = $2 }
    END {
      do { more = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; more = 1 } } while (more)
      for (p in keep) if (p in parent) print p
    }'
}

dc2_signal() {  # STOP|CONT
  local pids; pids=$(dc2_pids)
  [ -n "$pids" ] || { [ "$1" = CONT ] && return 0; die "DC2 does not run"; }
  # shellcheck disable=SC2086
  kill -"$1" $pids
  log "DC2 $([ "$1" = STOP ] && echo paused || echo resumed): $(echo $pids | wc -w) processes"
}

# -------------------------------------------------------------------------------------- stop ---
alive() {  # pid: running and not a zombie (kill -0 succeeds on zombies)
  local st; st=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ -n "$st" ] && [ "${st#Z}" = "$st" ]
}

stop_pidfile() {
  [ -f "$1" ] || return 0
  local pid; pid=$(cat "$1")
  if [ -n "$pid" ] && alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do alive "$pid" || break; sleep 0.1; done
    alive "$pid" && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$1"
}

do_stop() {  # [keep-accounts]
  rig_stop
  dc2_signal CONT 2>/dev/null || true # a paused process would not end at TERM
  stop_pidfile "$DC/samba.pid"  # its smbd, winbindd and workers end with it
  stop_pidfile "$DC2/samba.pid"
  stop_pidfile "$OD/samba.pid"
  stop_pidfile "$SA/smbd.pid"
  stop_pidfile "$FS2/smbd.pid"
  stop_pidfile "$FS2/run/winbindd.pid"
  # smbd starts samba-dcerpcd on demand, which outlives smbd: stop it by its own pid file.
  stop_pidfile "$DC/run/samba-dcerpcd.pid"
  stop_pidfile "$DC2/run/samba-dcerpcd.pid"
  stop_pidfile "$OD/run/samba-dcerpcd.pid"
  stop_pidfile "$SA/run/samba-dcerpcd.pid"
  stop_pidfile "$FS2/run/samba-dcerpcd.pid"
  sleep 0.3 # let their workers finish exiting
  # Whatever still runs with one of our configuration files was started by our servers.
  local pids=() pid stat args
  while read -r pid stat args; do
    [[ $stat != Z* && $args == *"$BASE/"* ]] && pids+=("$pid")
  done < <(ps -eo pid=,stat=,args=)
  if [ ${#pids[@]} -gt 0 ]; then
    log "stopping leftover server processes: ${pids[*]}"
    kill -TERM "${pids[@]}" 2>/dev/null || true
    # They may still be writing into the state folder that goes next.
    local p
    for p in "${pids[@]}"; do
      for _ in $(seq 50); do alive "$p" || break; sleep 0.1; done
    done
  fi
  [ -e "/run/netns/$NS" ] && ip netns del "$NS" 2>/dev/null || true
  rm -rf "/etc/netns/$NS"; rmdir /etc/netns 2>/dev/null || true
  # The standalone server's unix accounts are the machine's, shared by the servers of every
  # namespace: a start keeps them (it reuses them), so it does not pull them from under another
  # namespace's running server.
  if [ "${1:-}" != keep-accounts ]; then
    local u g
    for u in "${SA_USERS[@]}"; do id "$u" >/dev/null 2>&1 && userdel "$u" 2>/dev/null || true; done
    for g in "${SA_GROUPS[@]}"; do getent group "$g" >/dev/null && groupdel "$g" 2>/dev/null || true; done
  fi
  rm -rf "$BASE"
}

running() { [ -f "$DC/samba.pid" ] && alive "$(cat "$DC/samba.pid")" &&
            { [ ! -d "$DC2" ] || { [ -f "$DC2/samba.pid" ] && alive "$(cat "$DC2/samba.pid")"; }; } &&
            { [ ! -f "$OD/etc/smb.conf" ] || { [ -f "$OD/samba.pid" ] && alive "$(cat "$OD/samba.pid")"; }; } &&
            { [ ! -d "$FS2" ] || { [ -f "$FS2/smbd.pid" ] && alive "$(cat "$FS2/smbd.pid")"; }; } &&
            [ -f "$SA/smbd.pid" ] && alive "$(cat "$SA/smbd.pid")"; }

do_start() {
  [ "$(id -u)" -eq 0 ] || die "starting the servers needs root (network namespace, unix accounts)"
  do_install
  do_stop keep-accounts
  mkdir -p "$BASE"
  # A failed start leaves nothing running behind it.
  start_ok=0
  od_pid=
  trap '[ "$start_ok" = 1 ] || { log "start failed"; [ -z "$od_pid" ] || kill "$od_pid" 2>/dev/null; do_stop keep-accounts; }' EXIT
  local t0=$SECONDS
  do_netns
  if [ "$WITH_TRUST" != no ]; then
    od_netns
    od_prepare > "$BASE/odc.log" 2>&1 &
    od_pid=$!
  fi
  log "provisioning the DC"; dc_provision
  [ "$WITH_TRUST" = no ] || sed -i "s/dns forwarder = none/dns forwarder = $OD_IP/" "$DC/etc/smb.conf"
  log "starting the DC"; dc_start
  log "filling the DC"; dc_fill
  if [ -n "$od_pid" ]; then
    local tw=$SECONDS
    wait "$od_pid" || { cat "$BASE/odc.log" >&2; die "OTHERDOM could not start"; }
    od_pid=
    log "trusting OTHERDOM (waited $((SECONDS - tw)) s for it)"; od_trust
    od_krb5 "$DC/krb5.conf"
  fi
  if [ "$WITH_DC2" != no ]; then
    local tj=$SECONDS
    log "joining DC2"; dc2_join
    log "starting DC2 (joined in $((SECONDS - tj)) s)"; dc2_start
  fi
  log "setting up the standalone server"; sa_setup
  log "starting the standalone server"; sa_start
  if [ "$WITH_FS2" != no ]; then
    local tm=$SECONDS
    log "joining FS2"; fs2_setup
    log "starting FS2"; fs2_start
    log "FS2 joined and filled in $((SECONDS - tm)) s"
  fi
  write_env
  start_ok=1
  log "servers ready in $((SECONDS - t0)) s (namespace $NS, environment $ENVFILE)"
}

case "${1:-}" in
  install) do_install ;;
  start) do_start ;;
  stop) [ "$(id -u)" -eq 0 ] || exec "${sudo_cmd[@]}" "$0" "$@"; do_stop "${2:-}" ;;
  status)
    for f in "$DC/samba.pid" "$DC2/samba.pid" "$OD/samba.pid" "$SA/smbd.pid" "$FS2/smbd.pid"; do
      if [ -f "$f" ] && alive "$(cat "$f")"; then echo "$f: running ($(cat "$f"))"; else echo "$f: not running"; fi
    done ;;
  env) running || die "the servers are not running"; echo "$ENVFILE"; cat "$ENVFILE" ;;
  run)
    shift
    [ $# -gt 0 ] || die "run: no command"
    if running; then
      # A private /run/samba: Samba's client caches (controllers found, names) start empty and
      # stay out of the machine's own.
      keep=(); [ "$(id -u)" -eq 0 ] || keep=(sudo -n --preserve-env=TZ,LC_ALL,QT_QPA_PLATFORM)
      exec "${keep[@]}" ip netns exec "$NS" sh -c \
        'mkdir -p /run/samba && mount -t tmpfs -o size=16m tmpfs /run/samba && exec env "$@"' \
        sh KOLMARO_SAMBA_ENV="$ENVFILE" "$@"
    fi
    exec "$@" ;;
  rig) shift; rig_start "${1:-25}" ;;
  rig-stop) rig_stop ;;
  dc2-pause) dc2_signal STOP ;;
  dc2-resume) dc2_signal CONT ;;
  rig-run)
    shift
    [ $# -gt 0 ] || die "rig-run: no command"
    [ -e "/run/netns/$RIG_NS" ] || die "the slow link is not up (rig)"
    exec ip netns exec "$RIG_NS" sh -c \
      'mkdir -p /run/samba && mount -t tmpfs -o size=16m tmpfs /run/samba && exec env "$@"' \
      sh KOLMARO_SAMBA_ENV="$ENVFILE" "$@" ;;
  *) echo "usage: $0 {install|start|stop|status|env|run CMD...|rig [MS]|rig-run CMD...|rig-stop|dc2-pause|dc2-resume}" >&2; exit 2 ;;
esac
