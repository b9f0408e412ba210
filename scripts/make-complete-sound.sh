#!/usr/bin/env bash
# Makes data/Complete.wav, the sound played when a conversion has finished: a soft two-note chime (E6, then
# B6 a fifth above), each note a sine with a little of its octave, a quick rise and an exponential fade, 1.1
# seconds in all. Mono 16-bit PCM at 22050 Hz keeps the file small and is read by every sound system. Only the
# ffmpeg tool is needed; run it again after a change here and commit the script together with the file it makes.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-data/Complete.wav}
command -v ffmpeg >/dev/null || { echo "make-complete-sound: the ffmpeg tool is missing (scripts/install-deps.sh)" >&2; exit 1; }

# note(f, start): silent before start, then rises within 8 ms and fades with a time constant of 0.22 s.
note() {
  local f=$1 s=$2
  echo "gte(t,$s)*min(1,(t-$s)/0.008)*exp(-(t-$s)/0.22)*(sin(2*PI*$f*t)+0.25*sin(4*PI*$f*t))"
}
expr="0.42*($(note 1318.51 0)+$(note 1975.53 0.16))"

tmp="$out.tmp.$$.wav"
trap 'rm -f "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "aevalsrc=exprs='$expr':s=22050:d=1.1" \
  -c:a pcm_s16le -ac 1 -fflags +bitexact -flags +bitexact -map_metadata -1 "$tmp"
mv "$tmp" "$out"
trap - EXIT
echo "make-complete-sound: wrote $out ($(stat -c %s "$out") bytes)"
