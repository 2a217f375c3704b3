"""Pillow's side of bench/resample: times one job and prints the median in ms.

resize <raw rgb> w h dw dh BILINEAR|LANCZOS runs
jpeg <raw rgb> w h quality runs
quantize <raw rgb> w h runs          (also prints the PSNR in dB)
"""
import io
import math
import statistics
import sys
import time

from PIL import Image, ImageChops, ImageStat


def load(path, w, h):
    with open(path, "rb") as f:
        return Image.frombytes("RGB", (w, h), f.read())


def median_ms(job, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        job()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def psnr(a, b):
    squares = sum(ImageStat.Stat(ImageChops.difference(a, b)).sum2)
    mean = squares / (a.width * a.height * 3)
    return 99.0 if mean == 0 else 10 * math.log10(255 * 255 / mean)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    w, h = int(sys.argv[3]), int(sys.argv[4])
    image = load(path, w, h)
    if kind == "resize":
        size = (int(sys.argv[5]), int(sys.argv[6]))
        method = getattr(Image.Resampling, sys.argv[7])
        print(median_ms(lambda: image.resize(size, method), int(sys.argv[8])))
    elif kind == "jpeg":
        quality = int(sys.argv[5])
        print(median_ms(lambda: image.save(io.BytesIO(), "JPEG", quality=quality), int(sys.argv[6])))
    elif kind == "quantize":
        def reduce():
            return image.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
        ms = median_ms(reduce, int(sys.argv[5]))
        print(ms, psnr(image, reduce().convert("RGB")))


if __name__ == "__main__":
    main()
