#!/bin/sh
# Lays out a throwaway realm TEST.REALM in directory $1 whose KDC will listen
# on 127.0.0.1:$2: configuration, database, a service principal with its
# keytab, and a user principal "user" with password "userpw".
set -e
dir=$1
port=$2
cat > "$dir/krb5.conf" <<CONF
[libdefaults]
 default_realm = TEST.REALM
 dns_lookup_kdc = false
 dns_lookup_realm = false
 rdns = false
 udp_preference_limit = 1
[realms]
 TEST.REALM = {
  kdc = 127.0.0.1:$port
 }
CONF
cat > "$dir/kdc.conf" <<CONF
[kdcdefaults]
 kdc_ports = $port
 kdc_tcp_ports = $port
 kdc_listen = 127.0.0.1:$port
 kdc_tcp_listen = 127.0.0.1:$port
[realms]
 TEST.REALM = {
  database_name = $dir/principal
  key_stash_file = $dir/stash
  acl_file = $dir/kadm5.acl
 }
[logging]
 kdc = FILE:$dir/kdc.log
CONF
export KRB5_CONFIG="$dir/krb5.conf" KRB5_KDC_PROFILE="$dir/kdc.conf"
kdb5_util create -s -r TEST.REALM -P masterpw > "$dir/setup.log" 2>&1
kadmin.local -r TEST.REALM -q "addprinc -randkey host/localhost" >> "$dir/setup.log" 2>&1
kadmin.local -r TEST.REALM -q "addprinc -pw userpw user" >> "$dir/setup.log" 2>&1
kadmin.local -r TEST.REALM -q "ktadd -k $dir/keytab host/localhost" >> "$dir/setup.log" 2>&1
# A user whose own name carries an escaped at sign and a realm-like tail.
kadmin.local -r TEST.REALM -q 'addprinc -pw evilpw evil\@OTHER.REALM' >> "$dir/setup.log" 2>&1
