#!/usr/bin/env bash
# Makes data/oldfilm.dat, the clip that the old-film effect multiplies into every frame: three seconds of a
# bright sepia picture with film grain, a flickering exposure, a darker vignette, dust specks that jump from
# frame to frame and two wandering vertical scratches. Only the ffmpeg tool is needed; run it again after a change
# here and commit the script together with the file it makes.
#
# The clip is an MPEG-1 video in an MPEG program stream: that container is recognised by its content (the
# extension says nothing), every decoder knows the codec, and with no B-frames and a keyframe twice a second it
# rewinds cleanly to its first picture when the effect loops it. The picture is kept bright (about 215 of 255 in
# red on average) because the effect multiplies it into the frame: a dark clip would darken every converted frame.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-data/oldfilm.dat}
command -v ffmpeg >/dev/null || { echo "make-oldfilm: the ffmpeg tool is missing (scripts/install-deps.sh)" >&2; exit 1; }

# The luminance of one frame, drawn with geq. N is the frame number, so every "random" choice below is a function
# of it and the clip is the same on every run:
#   0: exposure with flicker;  1-3: dust specks (one round, two that come and go, one smeared);
#   4-5: two scratches drifting sideways, the second one broken off above a varying height.
lum="st(0, 238 + 8*sin(N*2.3)*sin(N*0.71) + 4*sin(N*5.9));\
st(1, if(lt(hypot(X-mod(N*137+41,W), Y-mod(N*89+23,H)), 1.6+mod(N,3)), 110, 0));\
st(2, if(lt(mod(N*7,5),3)*lt(hypot(X-mod(N*211+173,W), Y-mod(N*157+101,H)), 1.2+mod(N,2)), 120, 0));\
st(3, if(lt(mod(N*11,7),2)*lt(hypot((X-mod(N*59+300,W))*0.5, Y-mod(N*233+11,H)), 2.5), 100, 0));\
st(4, if(lt(abs(X-(96+14*sin(N*0.21)+2*sin(N*1.7))),0.9)*lt(mod(N*3,11),9), 70, 0));\
st(5, if(lt(abs(X-(258+6*sin(N*0.13)+3*sin(N*2.9))),0.7)*gt(mod(N*5,13),4)*gt(Y,mod(N*41,H)*0.4), 55, 0));\
max(0, ld(0)-ld(1)-ld(2)-ld(3)-ld(4)-ld(5))"

# Grain is temporal noise with the filter's fixed seed; the sepia tone is a per-channel gain on the grey picture.
filters="format=gray,geq=lum='$lum',noise=alls=14:allf=t,vignette=angle=PI/9,format=rgb24"
filters+=",colorchannelmixer=rr=1.0:gg=0.94:bb=0.82,format=yuv420p"

tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "color=c=gray:s=320x240:r=25:d=3" \
  -vf "$filters" -c:v mpeg1video -q:v 7 -g 12 -bf 0 -an -fflags +bitexact -flags +bitexact -f mpeg "$tmp"
mv "$tmp" "$out"
trap - EXIT
echo "make-oldfilm: wrote $out ($(stat -c %s "$out") bytes)"
