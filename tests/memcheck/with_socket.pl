#!/usr/bin/perl
# Usage: with_socket.pl COMMAND [ARG...]
# COMMAND with a socket open that it inherits, as a launcher may leave one
# (mmdebstrap's hooks leave theirs): valgrind lists it among the
# descriptors open at exit, marked inherited, and no route may take it for
# a finding.
use strict;
use warnings;
use Socket;
# Descriptors made from here on stay open across exec.
$^F = 1024;
socketpair(my $one, my $other, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die "with_socket.pl: socketpair: $!\n";
exec {$ARGV[0]} @ARGV or die "with_socket.pl: $ARGV[0]: $!\n";
