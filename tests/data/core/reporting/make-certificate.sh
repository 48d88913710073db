#!/bin/sh
# Generates the self-signed certificate of the loopback HTTPS server used to
# show that the transport refuses a certificate it cannot verify.
set -e
cd "$(dirname "$0")"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 36500 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
  -keyout loopback-key.pem -out loopback-cert.pem
